#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

// The groups of one partition, or of the rows a range has read lately: each key (see GroupKey)
// with its rows, the first id among them and their bytes. The keys lie one after another in
// blocks, found through an open-addressing index, so that adding a row of a group already held
// allocates nothing, and neither does filling the table again after clear().
class GroupTable
{
public:
    struct Group
    {
        std::size_t hash;
        qint64 rows;
        qint64 id;
        // Added up as the statement's TOTAL() adds them: a real, in the order they come.
        double bytes;
        int size;
        const char *key() const { return reinterpret_cast<const char *>(this + 1); }
    };

    // Adds `rows` rows of the key with their bytes; `id` is kept where it is below the group's.
    void add(std::size_t hash, const char *key, int size, qint64 rows, qint64 id, double bytes);

    qint64 count() const { return groups; }
    // What the groups held and their index take.
    qint64 bytes() const { return used + qint64(slots.size() * sizeof(Group *)); }
    // Every group, in no set order.
    std::vector<const Group *> all() const;
    // Forgets every group and keeps the memory for the next ones.
    void clear();

private:
    struct Block
    {
        std::unique_ptr<char[]> memory;
        std::size_t size = 0;
    };

    Group *place(std::size_t hash, const char *key, int size);
    void grow();

    std::vector<Group *> slots;
    std::vector<Block> blocks;
    // The block being filled, and how far.
    std::size_t current = 0;
    std::size_t filled = 0;
    qint64 groups = 0;
    // The blocks up to the current one.
    qint64 used = 0;
};
