// CSMEncodeXMLDom: CQVMLDom that reads and writes the plain ".xml" form or, when the plain
// file is missing, the scrambled "<name>.xml.mx" form beside it (menu and tool-bar files).
#pragma once

#include "util/qvml_dom.h"
#include "util/util_export.h"

class QV_UTIL_API CSMEncodeXMLDom : public CQVMLDom {
public:
    CSMEncodeXMLDom() = default;
    ~CSMEncodeXMLDom() override = default;

    // Falls back to path + ".mx" when an ".xml" file cannot be opened; the remembered path
    // is then the ".mx" one, so Save writes the scrambled form back.
    int bOpen(const std::string& path) override;
    // Scrambled when the remembered path ends in ".mx"; old file intact on failure.
    int Save() override;
};
