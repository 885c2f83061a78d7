// Commands built at run time for menus, tool bars and tabs: a command id and a typed value.
// A CQVDynCmdMan owns the commands added to it.
#pragma once

#include <cstdint>
#include <utility>

class CQVBaseDynCmd {
public:
    explicit CQVBaseDynCmd(int32_t id) : m_id(id) {}
    virtual uint8_t GetType() const = 0;
    virtual ~CQVBaseDynCmd() = default;

    int32_t m_id;
};

// N is chosen by each table's owner for its own kinds of command.
template <class T, uint8_t N>
class CQVTDynCmd : public CQVBaseDynCmd {
public:
    CQVTDynCmd(int32_t id, T value) : CQVBaseDynCmd(id), m_value(std::move(value)) {}
    uint8_t GetType() const override { return N; }

    T m_value;
};
