/*
 * Adds up rows by key in memory. add() probes an index of pointers and either adds to the group it
 * finds or has place() lay a new one in the blocks. Groups never move, since grow() rebuilds only
 * the index, so pointers from all() hold until clear() lets place() write over the blocks.
 */
#include "grouptable.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t firstSlots = 64;
// Blocks double from the first size to the last, so that a small table stays small.
constexpr std::size_t firstBlockBytes = 4 * 1024;
constexpr std::size_t lastBlockBytes = 256 * 1024;

// Rounds up so that the next group in a block starts aligned: with an alignment of 8, 45 bytes
// take 48.
constexpr std::size_t alignedUp(std::size_t bytes)
{
    constexpr std::size_t alignment = alignof(GroupTable::Group);
    return (bytes + alignment - 1) / alignment * alignment;
}

} // namespace

void GroupTable::add(std::size_t hash, const char *key, int size, qint64 rows, qint64 id,
                     double bytes)
{
    // At most half the slots fill, so each probe ends at an empty one. With 64 slots and 32 groups
    // held, the next add doubles them, even for a key already held.
    if (std::size_t(groups + 1) * 2 > slots.size())
        grow();
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        Group *group = slots[slot];
        if (!group) {
            group = place(hash, key, size);
            group->rows = rows;
            group->id = id;
            group->bytes = bytes;
            slots[slot] = group;
            ++groups;
            return;
        }
        if (group->hash == hash && group->size == size
            && std::memcmp(group->key(), key, std::size_t(size)) == 0) {
            group->rows += rows;
            group->id = std::min(group->id, id);
            group->bytes += bytes;
            return;
        }
    }
}

std::vector<const GroupTable::Group *> GroupTable::all() const
{
    std::vector<const Group *> list;
    list.reserve(std::size_t(groups));
    for (const Group *group : slots)
        if (group)
            list.push_back(group);
    return list;
}

void GroupTable::clear()
{
    std::fill(slots.begin(), slots.end(), nullptr);
    groups = 0;
    current = 0;
    filled = 0;
    // place() counts each later block again as it reaches it, so bytes() drops here though no
    // block is freed.
    used = blocks.empty() ? 0 : qint64(blocks.front().size);
}

GroupTable::Group *GroupTable::place(std::size_t hash, const char *key, int size)
{
    const std::size_t need = alignedUp(sizeof(Group) + std::size_t(size));
    // The blocks a cleared table held are filled again in turn, before any new one.
    while (current < blocks.size() && filled + need > blocks[current].size) {
        ++current;
        filled = 0;
        if (current < blocks.size())
            used += qint64(blocks[current].size);
    }
    if (current == blocks.size()) {
        const std::size_t last = blocks.empty() ? 0 : blocks.back().size;
        // Sizes run 4 KiB, 8 KiB and so on up to 256 KiB; a group needing more gets a block of
        // just its size.
        const std::size_t blockSize =
            std::max(std::clamp(last * 2, firstBlockBytes, lastBlockBytes), need);
        blocks.push_back({std::unique_ptr<char[]>(new char[blockSize]), blockSize});
        filled = 0;
        used += qint64(blockSize);
    }
    auto *group = reinterpret_cast<Group *>(blocks[current].memory.get() + filled);
    filled += need;
    group->hash = hash;
    group->size = size;
    std::memcpy(reinterpret_cast<char *>(group + 1), key, std::size_t(size));
    return group;
}

void GroupTable::grow()
{
    std::vector<Group *> old(std::max(firstSlots, slots.size() * 2), nullptr);
    std::swap(old, slots);
    const std::size_t mask = slots.size() - 1;
    for (Group *group : old) {
        if (!group)
            continue;
        // The stored hash is enough: held keys are distinct, so none is compared again.
        std::size_t slot = group->hash & mask;
        while (slots[slot])
            slot = (slot + 1) & mask;
        slots[slot] = group;
    }
}
