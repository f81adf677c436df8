#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

// How many rows hold each value of a column, and the total of their sizes, by SQLite storage class
// (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB), so that values of different classes are
// never taken for one another. The values lie one after another in blocks, found through an
// open-addressing index: a value costs its bytes and about 50 more, and counting a value already
// held, or refilling a table after clear(), allocates nothing. That keeps the counts of a column
// with many values small, and the threads that count side by side out of the allocator's way.
class ValueCounts
{
public:
    // One value as the table holds it; `bytes` stays valid until the table is cleared.
    struct Value
    {
        std::size_t hash = 0;
        int type = 0;
        const char *bytes = nullptr;
        int size = 0;
        qint64 rows = 0;
        // The rows' sizes added up as SQLite's TOTAL() adds them: a real, which cannot overflow.
        double sizes = 0;

        qint64 integer() const;
        double real() const;
    };

    // Rows without a value, and their sizes: they need no index.
    qint64 nulls = 0;
    double nullSizes = 0;

    ValueCounts();
    ~ValueCounts();
    ValueCounts(ValueCounts &&other) noexcept;
    ValueCounts &operator=(ValueCounts &&other) noexcept;
    ValueCounts(const ValueCounts &) = delete;
    ValueCounts &operator=(const ValueCounts &) = delete;

    // Adds `rows` rows of a value whose sizes total `sizes`; true when the value was new to the
    // table.
    bool addInteger(qint64 value, qint64 rows = 1, double sizes = 0);
    bool addReal(double value, qint64 rows = 1, double sizes = 0);
    bool addBytes(int type, const char *bytes, int size, qint64 rows = 1, double sizes = 0);
    // Adds a value as another table holds it, without hashing it again.
    bool add(const Value &value);

    // The hash add() files a value under; its top bits are free for the caller to split by.
    static std::size_t hashOf(int type, const char *bytes, int size);

    qint64 valueCount() const { return count; }
    bool isEmpty() const { return count == 0 && nulls == 0; }
    // What the values and their index take.
    qint64 bytes() const { return used + qint64(slots.size() * sizeof(Entry *)); }

    // Forgets every value and the nulls, and keeps the memory for the next ones.
    void clear();

    // Calls `visit(const Value &)` for each value, in no set order, until it returns false;
    // false when it did.
    template <typename Visit> bool forEach(Visit &&visit) const
    {
        for (const Entry *entry : slots)
            if (entry && !visit(valueOf(entry)))
                return false;
        return true;
    }

private:
    struct Entry
    {
        std::size_t hash;
        qint64 rows;
        double sizes;
        int size;
        int type;
        // The value's bytes follow.
        const char *bytes() const { return reinterpret_cast<const char *>(this + 1); }
        char *bytes() { return reinterpret_cast<char *>(this + 1); }
    };
    struct Block
    {
        std::unique_ptr<char[]> memory;
        std::size_t size = 0;
    };

    static Value valueOf(const Entry *entry);
    bool add(std::size_t hash, int type, const char *bytes, int size, qint64 rows, double sizes);
    Entry *place(std::size_t hash, int type, const char *bytes, int size, qint64 rows,
                 double sizes);
    void grow();

    std::vector<Entry *> slots;
    std::vector<Block> blocks;
    // The block being filled and how far.
    std::size_t current = 0;
    std::size_t filled = 0;
    qint64 count = 0;
    qint64 used = 0;
};
