#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

// The groups of one partition: each key (see GroupKey) with its rows and the first id among
// them. The keys lie one after another in blocks, found through an open-addressing index, so
// that adding a row of a group already held allocates nothing.
class GroupTable
{
public:
    struct Group
    {
        std::size_t hash;
        qint64 rows;
        qint64 id;
        int size;
        const char *key() const { return reinterpret_cast<const char *>(this + 1); }
    };

    // Adds `rows` rows of the key; `id` is kept where it is below the group's.
    void add(std::size_t hash, const char *key, int size, qint64 rows, qint64 id);

    qint64 count() const { return groups; }
    // What the keys and their index take.
    qint64 bytes() const { return used + qint64(slots.size() * sizeof(Group *)); }
    // Every group, in no set order.
    std::vector<const Group *> all() const;

private:
    Group *place(std::size_t hash, const char *key, int size);
    void grow();

    std::vector<Group *> slots;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t filled = 0;
    std::size_t blockSize = 0;
    qint64 groups = 0;
    qint64 used = 0;
};
