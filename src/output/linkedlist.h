#pragma once

// A growable table of rows with two numbers each, kept as a chain of fixed chunks of 1000 rows:
// row id lives in chunk id / 1000 at row id % 1000. A row never written reads -1 in both columns.
class LinkedList
{
public:
    static constexpr long ROWS = 1000;

    LinkedList();
    ~LinkedList();
    LinkedList(const LinkedList &) = delete;
    LinkedList &operator=(const LinkedList &) = delete;

    // False, and nothing stored, for a negative id; rows past this chunk go down the chain,
    // which grows as needed.
    bool Set(long id, long col1, long col2);
    // -1 for a negative id. Reading past the chain grows it, so the answer is -1 there too.
    long GetCol1(long id);
    long GetCol2(long id);

    // The following chunk, created (and announced on standard output) when missing.
    LinkedList *NextLink();
    void DeleteMyLinks();
    void ClearData();

private:
    // The chunk that holds row id of the chain, and id made local to it.
    LinkedList *chunkOf(long &id);

    long data[ROWS][2];
    LinkedList *next = nullptr;
};
