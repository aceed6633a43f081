#pragma once

#include "parameters/ParameterTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// One aux controller (0..3 = aux 1..4, 4 = mod wheel) adding to one parameter.
struct AuxModulation
{
    int auxIndex = 0;
    int moddedParam = 0;
    float amount = 0.0f;
};

// The aux assignments, sorted by parameter, then by controller.
//
// The render reads them every block while the editor or a patch load changes them, so a change
// never touches a table that anyone may be reading: a writer fills the spare one of two fixed
// tables and publishes it by switching an atomic index. Each table counts the readers that
// hold it; a writer waits until the spare has none before it refills it, and a reader that
// took a table just as it was replaced takes the new one instead. Readers never wait for a
// writer and never allocate.
class AuxModulationTable
{
public:
    // Enough for every (controller, parameter) pair.
    static constexpr int capacity = params::numAuxControllers * kNumAuxModulatableParameters;

    // The published table, held for as long as the view lives. Any thread; wait-free in
    // practice (it tries again only when a writer published in the instant it took the table).
    class View
    {
    public:
        explicit View(const AuxModulationTable& table);
        ~View();
        View(const View&) = delete;
        View& operator=(const View&) = delete;

        const AuxModulation* begin() const { return entries; }
        const AuxModulation* end() const { return entries + count; }
        int size() const { return count; }

    private:
        const AuxModulationTable& owner;
        int held = 0;
        const AuxModulation* entries = nullptr;
        int count = 0;
    };
    View read() const { return View(*this); }

    // Whether some entry of the published table drives the parameter: one atomic load, for
    // the readers that only need to know whether to look.
    bool modulates(int param) const;

    // --- writers: any thread but the render's, one at a time
    // Adds the pair unless it is there. False when it was there or the table is full.
    bool add(int aux, int param, float amount);
    // False when the pair was not there.
    bool remove(int aux, int param);
    bool setAmount(int aux, int param, float amount);
    // Replaces the whole table by these entries, as they come (a patch may repeat a pair),
    // then sorted; entries beyond the capacity are dropped.
    void assign(const std::vector<AuxModulation>& entries);
    void clear() { assign({}); }

private:
    struct Table
    {
        std::array<AuxModulation, capacity> entries {};
        int count = 0;
    };

    // Copies the published table into the spare, lets edit change it (edit returns whether
    // anything changed), sorts it and publishes it.
    template <typename Edit>
    bool publish(Edit&& edit);

    std::array<Table, 2> tables;
    mutable std::array<std::atomic<int>, 2> readers {};
    std::atomic<int> published { 0 };
    // One bit per parameter that the published table drives, rewritten after each publish.
    std::array<std::atomic<uint32_t>, (kNumAuxModulatableParameters + 31) / 32> modulated {};
    std::mutex writing;
};
