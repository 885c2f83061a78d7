// Bodies of the login-server messages.
#include "feed/session/messages/login_messages.h"

#include "feed/session/messages/internal/body_writer.h"

using feedwire::must;

// Turns the logon request and response into byte bodies and back, each bParse taking its fields in
// the order the matching vCombine writes them. A parse returns false at the first field it cannot
// read, with the fields before it already overwritten.
bool CNMSClientLogonRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return in.Read(user_id) && in.Read(product_id) && in.Read(client_version);
}

void CNMSClientLogonRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(user_id) && out.Write(product_id) && out.Write(client_version));
    feedwire::take(out, payload);
}

bool CNMSClientLogonResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    if (!in.Read(result)) {
        return false;
    }
    // The conditional spans the whole && chain: result 5 reads error_text alone, result 0 reads
    // both the address and the second text.
    const bool middle = result != 0 ? in.Read(error_text) : in.Read(server_address) && in.Read(second_text);
    return middle && in.Read(highest_version);
}

void CNMSClientLogonResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(result));
    if (result != 0) {
        must(out.Write(error_text));
    } else {
        must(out.Write(server_address) && out.Write(second_text));
    }
    must(out.Write(highest_version));
    feedwire::take(out, payload);
}
