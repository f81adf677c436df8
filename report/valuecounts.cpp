/*
 * Counts rows and adds up sizes per distinct value, keyed by type and raw bytes. The public adds
 * end in one private add(), which probes the index from the hash's low bits and either raises a
 * held entry's totals or has place() append a new entry to the blocks. The index holds only
 * pointers into those blocks, so grow() rebuilds it without moving an entry, and clear() empties
 * the table while keeping its memory.
 */
#include "valuecounts.h"

#include <QHashFunctions>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t firstSlots = 16;
// Blocks double from the first size to the last, so that a small table stays small and a large
// one needs few blocks.
constexpr std::size_t firstBlockBytes = 1024;
constexpr std::size_t lastBlockBytes = 64 * 1024;

constexpr std::size_t alignedUp(std::size_t bytes)
{
    constexpr std::size_t alignment = alignof(std::max_align_t);
    return (bytes + alignment - 1) / alignment * alignment;
}

} // namespace

ValueCounts::ValueCounts() = default;

ValueCounts::~ValueCounts() = default;

ValueCounts::ValueCounts(ValueCounts &&other) noexcept
    : nulls(other.nulls), nullSizes(other.nullSizes), slots(std::move(other.slots)),
      blocks(std::move(other.blocks)), current(other.current), filled(other.filled),
      count(other.count), used(other.used)
{
    // The entries stay where they are on the heap, so the moved index still points at them; the
    // source is reset to an empty table that can be filled again.
    other.slots.clear();
    other.blocks.clear();
    other.current = other.filled = 0;
    other.count = other.used = other.nulls = 0;
    other.nullSizes = 0;
}

ValueCounts &ValueCounts::operator=(ValueCounts &&other) noexcept
{
    std::swap(nulls, other.nulls);
    std::swap(nullSizes, other.nullSizes);
    std::swap(slots, other.slots);
    std::swap(blocks, other.blocks);
    std::swap(current, other.current);
    std::swap(filled, other.filled);
    std::swap(count, other.count);
    std::swap(used, other.used);
    return *this;
}

qint64 ValueCounts::Value::integer() const
{
    // Reads eight bytes whatever `size` says, so it is meant for a value of type SQLITE_INTEGER
    // only.
    qint64 value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

double ValueCounts::Value::real() const
{
    double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The type goes into the seed, so that integer 0 and real 0.0, both eight zero bytes, are hashed
// with different seeds.
std::size_t ValueCounts::hashOf(int type, const char *bytes, int size)
{
    // The process's seed, as QHash's: a report cannot be made to collide on purpose.
    return qHashBits(bytes, std::size_t(size), QHashSeed::globalSeed() ^ std::size_t(type));
}

bool ValueCounts::addInteger(qint64 value, qint64 rows, double sizes)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return addBytes(SQLITE_INTEGER, bytes, sizeof bytes, rows, sizes);
}

bool ValueCounts::addReal(double value, qint64 rows, double sizes)
{
    // By the double's bits: values that only compare equal (0.0 and -0.0) are merged in SQLite.
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return addBytes(SQLITE_FLOAT, bytes, sizeof bytes, rows, sizes);
}

bool ValueCounts::addBytes(int type, const char *bytes, int size, qint64 rows, double sizes)
{
    return add(hashOf(type, bytes, size), type, bytes, size, rows, sizes);
}

// The stored hash can be reused because the seed is the same throughout the process. The bytes are
// copied if the value is new here; nulls are not carried over.
bool ValueCounts::add(const Value &value)
{
    return add(value.hash, value.type, value.bytes, value.size, value.rows, value.sizes);
}

bool ValueCounts::add(std::size_t hash, int type, const char *bytes, int size, qint64 rows,
                      double sizes)
{
    // The index comes with the first value, so that an empty table costs nothing.
    if (slots.empty())
        slots.assign(firstSlots, nullptr);
    // The slot count starts at 16 and doubles, so it stays a power of two and the mask keeps the
    // low bits: hash 37 starts at slot 5 of 16. The probe ends only at a match or an empty slot,
    // so the index must never be full; the twelfth value (120 > 112) already widens it to 32.
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        Entry *entry = slots[slot];
        if (!entry) {
            slots[slot] = place(hash, type, bytes, size, rows, sizes);
            ++count;
            // At most seven slots in ten taken keeps the probes short.
            if (std::size_t(count) * 10 > slots.size() * 7)
                grow();
            return true;
        }
        if (entry->hash == hash && entry->size == size && entry->type == type
            && std::memcmp(entry->bytes(), bytes, std::size_t(size)) == 0) {
            entry->rows += rows;
            entry->sizes += sizes;
            return false;
        }
    }
}

ValueCounts::Entry *ValueCounts::place(std::size_t hash, int type, const char *bytes, int size,
                                       qint64 rows, double sizes)
{
    // Rounding up keeps the next entry aligned: with 32 bytes of Entry, 5 of text and an alignment
    // of 16, 37 becomes 48.
    const std::size_t need = alignedUp(sizeof(Entry) + std::size_t(size));
    // After clear() this walks through the kept blocks again. The tail of a block that is too
    // short stays unused until the next clear().
    while (current < blocks.size() && filled + need > blocks[current].size) {
        ++current;
        filled = 0;
    }
    if (current == blocks.size()) {
        const std::size_t held = blocks.empty() ? 0 : blocks.back().size * 2;
        // Gives 1024, 2048 and so on up to 65536 bytes; a value needing more gets a block of its
        // exact need, and the next one is clamped back to the limit.
        const std::size_t blockBytes =
            std::max(need, std::clamp(held, firstBlockBytes, lastBlockBytes));
        blocks.push_back({std::unique_ptr<char[]>(new char[blockBytes]), blockBytes});
        filled = 0;
    }
    auto *entry = reinterpret_cast<Entry *>(blocks[current].memory.get() + filled);
    filled += need;
    used += qint64(need);
    entry->hash = hash;
    entry->rows = rows;
    entry->sizes = sizes;
    entry->size = size;
    entry->type = type;
    if (size > 0)
        std::memcpy(entry->bytes(), bytes, std::size_t(size));
    return entry;
}

void ValueCounts::grow()
{
    std::vector<Entry *> wider(slots.size() * 2, nullptr);
    const std::size_t mask = wider.size() - 1;
    for (Entry *entry : slots) {
        if (!entry)
            continue;
        // Held entries are all distinct, so a free slot is enough and no bytes are compared.
        std::size_t slot = entry->hash & mask;
        while (wider[slot])
            slot = (slot + 1) & mask;
        wider[slot] = entry;
    }
    slots.swap(wider);
}

void ValueCounts::clear()
{
    std::fill(slots.begin(), slots.end(), nullptr);
    current = filled = 0;
    count = used = nulls = 0;
    nullSizes = 0;
}

ValueCounts::Value ValueCounts::valueOf(const Entry *entry)
{
    Value value;
    value.hash = entry->hash;
    value.type = entry->type;
    value.bytes = entry->bytes();
    value.size = entry->size;
    value.rows = entry->rows;
    value.sizes = entry->sizes;
    return value;
}
