// CQVDynCmdTable: a run-time command table of one kind of command, for tables refilled whole
// (the menu's hundreds of commands after each logon). The records lie in one array that the next
// fill reuses, and a command id (16 bits, as commands carry it) finds its record through a table
// indexed by the id, so a refill neither allocates per record nor searches. A slot is believed
// only when the record it names is in use and carries its id: emptying the table then touches
// none of them. UI thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qv_dyncmd.h"

template <class T, uint8_t N>
class CQVDynCmdTable {
public:
    using Cmd = CQVTDynCmd<T, N>;

    // Empties the table; the records' room stays for the next fill.
    void Clear() {
        m_used = 0;
        m_others = 0;
    }

    // A new record of the id, whose value the caller sets in full (a reused record still holds
    // an old one); null when the id is present, which keeps its first record.
    [[gnu::always_inline]] T* AddCmd(int32_t id) {
        if (!IsDirect(id)) [[unlikely]]
            return AddOther(id);
        // A refill mostly reuses a record and finds the id's slot in place: no call for that.
        if (static_cast<size_t>(id) >= m_slotOf.size() || m_used == m_cmds.size()) [[unlikely]]
            Grow(id);
        uint32_t& slot = m_slotOf[static_cast<size_t>(id)];
        if (InUse(slot, id))
            return nullptr;
        slot = static_cast<uint32_t>(m_used + 1);
        return Take(id);
    }

    // Records for the run of ids [first, first + count): fill(i, value) sets the value of id
    // first + i in full; an id already present keeps its first record and is passed over. Room
    // for the whole run is made at once, so that a popup's hundreds of records need no look at
    // the table's room each.
    template <class Fill>
    void AddRun(int32_t first, size_t count, Fill fill) {
        if (count == 0)
            return;
        const int64_t last = int64_t{first} + static_cast<int64_t>(count) - 1;
        if (!IsDirect(first) || last > 0xFFFF) [[unlikely]] {
            for (size_t i = 0; i < count; ++i)
                if (T* value = AddCmd(static_cast<int32_t>(first + static_cast<int64_t>(i))))
                    fill(i, *value);
            return;
        }
        if (static_cast<size_t>(last) >= m_slotOf.size() || m_cmds.size() - m_used < count) [[unlikely]]
            Reserve(static_cast<size_t>(last), count);
        uint32_t* const slots = m_slotOf.data();
        Cmd* const cmds = m_cmds.data();
        size_t used = m_used;
        for (size_t i = 0; i < count; ++i) {
            const auto id = static_cast<int32_t>(first + static_cast<int32_t>(i));
            uint32_t& slot = slots[id];
            if (slot != 0 && slot <= used && cmds[slot - 1].m_id == id)
                continue;
            slot = static_cast<uint32_t>(used + 1);
            Cmd& cmd = cmds[used++];
            cmd.m_id = id;
            fill(i, cmd.m_value);
        }
        m_used = used;
    }

    bool HasCmd(int id) const { return Find(id) != nullptr; }
    // Valid until the next AddCmd or Clear.
    CQVBaseDynCmd* GetCmd(int id) const { return Find(id); }
    // Replaces ids with every stored id, ascending.
    void GetCmdIdVec(std::vector<int>& ids) const {
        ids.clear();
        ids.reserve(m_used);
        for (size_t i = 0; i < m_used; ++i)
            ids.push_back(m_cmds[i].m_id);
        std::sort(ids.begin(), ids.end());
    }
    size_t Size() const { return m_used; }

private:
    // Room for the id's slot and for one more record (left spare when the id is present).
    [[gnu::noinline]] void Grow(int32_t id) {
        const auto at = static_cast<size_t>(id);
        if (at >= m_slotOf.size())
            m_slotOf.resize(std::max<size_t>(at + 1, m_slotOf.size() * 2), 0);
        if (m_used == m_cmds.size())
            m_cmds.emplace_back(id, T{});
    }
    // Room for the slots up to `last` and for `count` more records.
    [[gnu::noinline]] void Reserve(size_t last, size_t count) {
        if (last >= m_slotOf.size())
            m_slotOf.resize(std::max<size_t>(last + 1, m_slotOf.size() * 2), 0);
        while (m_cmds.size() - m_used < count)
            m_cmds.emplace_back(0, T{});
    }
    // AddCmd for an id out of the 16 bits.
    [[gnu::noinline]] T* AddOther(int32_t id) {
        if (FindOther(id))
            return nullptr;
        ++m_others;
        if (m_used == m_cmds.size())
            m_cmds.emplace_back(id, T{});
        return Take(id);
    }
    // The next record, for the id.
    T* Take(int32_t id) {
        Cmd& cmd = m_cmds[m_used++];
        cmd.m_id = id;
        return &cmd.m_value;
    }

    static bool IsDirect(int32_t id) { return id >= 0 && id <= 0xFFFF; }

    Cmd* Find(int id) const {
        if (!IsDirect(id))
            return FindOther(id);
        const auto at = static_cast<size_t>(id);
        if (at >= m_slotOf.size() || !InUse(m_slotOf[at], id))
            return nullptr;
        return const_cast<Cmd*>(&m_cmds[m_slotOf[at] - 1]);
    }
    // A slot left by an earlier fill names a record out of use or one of another id.
    bool InUse(uint32_t slot, int32_t id) const { return slot != 0 && slot <= m_used && m_cmds[slot - 1].m_id == id; }
    // Ids out of the 16 bits are rare: searched in turn.
    Cmd* FindOther(int id) const {
        if (m_others == 0)
            return nullptr;
        for (size_t i = 0; i < m_used; ++i)
            if (m_cmds[i].m_id == id)
                return const_cast<Cmd*>(&m_cmds[i]);
        return nullptr;
    }

    std::vector<Cmd> m_cmds;  // the first m_used are the table's
    size_t m_used = 0;
    size_t m_others = 0;             // records whose id is out of the 16 bits
    std::vector<uint32_t> m_slotOf;  // by id: 1 + its record's place, 0 for none; see InUse
};
