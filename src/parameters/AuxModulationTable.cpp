#include "parameters/AuxModulationTable.h"

#include <algorithm>
#include <thread>

// Every access to `published` and `readers` is sequentially consistent: a reader announces
// itself on a table and then checks that it is still the published one, a writer checks the
// spare for readers and then fills it. In one total order, either the writer sees the reader,
// or the reader sees that its table is no longer published and lets go of it.

AuxModulationTable::View::View(const AuxModulationTable& table) : owner(table)
{
    for (;;)
    {
        const int index = owner.published.load();
        owner.readers[static_cast<size_t>(index)].fetch_add(1);
        if (owner.published.load() == index)
        {
            held = index;
            break;
        }
        owner.readers[static_cast<size_t>(index)].fetch_sub(1);
    }
    const Table& pinned = owner.tables[static_cast<size_t>(held)];
    entries = pinned.entries.data();
    count = pinned.count;
}

AuxModulationTable::View::~View()
{
    owner.readers[static_cast<size_t>(held)].fetch_sub(1);
}

template <typename Edit>
bool AuxModulationTable::publish(Edit&& edit)
{
    const std::lock_guard<std::mutex> lock(writing);
    const int current = published.load();
    const int spare = 1 - current;
    // Readers of the spare took it before the last publish and finish a short scan.
    while (readers[static_cast<size_t>(spare)].load() != 0)
        std::this_thread::yield();

    const Table& from = tables[static_cast<size_t>(current)];
    Table& to = tables[static_cast<size_t>(spare)];
    std::copy_n(from.entries.begin(), from.count, to.entries.begin());
    to.count = from.count;
    if (!edit(to))
        return false;
    std::stable_sort(to.entries.begin(), to.entries.begin() + to.count, [](const AuxModulation& a, const AuxModulation& b) {
        return a.moddedParam != b.moddedParam ? a.moddedParam < b.moddedParam : a.auxIndex < b.auxIndex;
    });
    published.store(spare);

    std::array<uint32_t, std::tuple_size<decltype(modulated)>::value> bits {};
    for (int i = 0; i < to.count; ++i)
    {
        const int param = to.entries[static_cast<size_t>(i)].moddedParam;
        if (param >= 0 && param < kNumAuxModulatableParameters)
            bits[static_cast<size_t>(param / 32)] |= 1u << (param % 32);
    }
    for (size_t word = 0; word < bits.size(); ++word)
        modulated[word].store(bits[word]);
    return true;
}

bool AuxModulationTable::modulates(int param) const
{
    if (param < 0 || param >= kNumAuxModulatableParameters)
        return false;
    return (modulated[static_cast<size_t>(param / 32)].load(std::memory_order_acquire) >> (param % 32) & 1u) != 0;
}

namespace
{
template <typename Entries>
auto findPair(Entries& entries, int count, int aux, int param)
{
    return std::find_if(entries.begin(), entries.begin() + count,
                        [&](const AuxModulation& m) { return m.auxIndex == aux && m.moddedParam == param; });
}
} // namespace

bool AuxModulationTable::add(int aux, int param, float amount)
{
    return publish([&](Table& table) {
        if (table.count >= capacity || findPair(table.entries, table.count, aux, param) != table.entries.begin() + table.count)
            return false;
        table.entries[static_cast<size_t>(table.count++)] = { aux, param, amount };
        return true;
    });
}

bool AuxModulationTable::remove(int aux, int param)
{
    return publish([&](Table& table) {
        const auto end = table.entries.begin() + table.count;
        const auto found = findPair(table.entries, table.count, aux, param);
        if (found == end)
            return false;
        std::copy(found + 1, end, found);
        --table.count;
        return true;
    });
}

bool AuxModulationTable::setAmount(int aux, int param, float amount)
{
    return publish([&](Table& table) {
        const auto found = findPair(table.entries, table.count, aux, param);
        if (found == table.entries.begin() + table.count)
            return false;
        found->amount = amount;
        return true;
    });
}

void AuxModulationTable::assign(const std::vector<AuxModulation>& entries)
{
    publish([&](Table& table) {
        table.count = static_cast<int>(std::min<size_t>(entries.size(), capacity));
        std::copy_n(entries.begin(), table.count, table.entries.begin());
        return true;
    });
}
