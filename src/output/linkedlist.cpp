/*
 * Each access starts at the head chunk and walks to the one holding the row, creating chunks on
 * the way, so even a read can allocate memory, and its cost grows with the row number.
 */
#include "linkedlist.h"

#include <cstdio>
#include <vector>

LinkedList::LinkedList()
{
    ClearData();
}

LinkedList::~LinkedList()
{
    DeleteMyLinks();
}

LinkedList *LinkedList::chunkOf(long &id)
{
    LinkedList *chunk = this;
    // Row 2345 takes two hops and leaves id at 345, the index the callers then use in the returned
    // chunk.
    while (id >= ROWS) {
        chunk = chunk->NextLink();
        id -= ROWS;
    }
    return chunk;
}

bool LinkedList::Set(long id, long col1, long col2)
{
    if (id < 0)
        return false;
    LinkedList *chunk = chunkOf(id);
    chunk->data[id][0] = col1;
    chunk->data[id][1] = col2;
    return true;
}

long LinkedList::GetCol1(long id)
{
    if (id < 0)
        return -1;
    LinkedList *chunk = chunkOf(id);
    return chunk->data[id][0];
}

long LinkedList::GetCol2(long id)
{
    if (id < 0)
        return -1;
    LinkedList *chunk = chunkOf(id);
    return chunk->data[id][1];
}

LinkedList *LinkedList::NextLink()
{
    if (!next) {
        next = new LinkedList;
        std::printf("Creating new link()... %p\n", static_cast<void *>(next));
    }
    return next;
}

void LinkedList::DeleteMyLinks()
{
    // Last chunk first, each detached before it goes, so that a long chain never recurses.
    std::vector<LinkedList *> chain;
    for (LinkedList *chunk = next; chunk; chunk = chunk->next)
        chain.push_back(chunk);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->next = nullptr;
        delete *it;
    }
    // Without this the head would keep a dangling pointer; now a later access can grow a new
    // chain.
    next = nullptr;
}

void LinkedList::ClearData()
{
    // Resets this chunk alone; chunks further down keep their rows.
    for (auto &row : data) {
        row[0] = -1;
        row[1] = -1;
    }
}
