#ifndef NIMBO_3DFACELIB_VQFACE3DSMOOTHLRU_H_
#define NIMBO_3DFACELIB_VQFACE3DSMOOTHLRU_H_

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

// Least-recently-used table of face ids, each with an int value (a frame
// counter). Its one job: say which face id to forget when a new one arrives
// and the table is full.
class VQFace3DSmoothLRU {
public:
    VQFace3DSmoothLRU();
    // Both set the capacity and return 0. Lowering it below the current count
    // evicts nothing: eviction happens only when the count equals it.
    int Init(int capacity);
    int SetCapacity(int capacity);
    // The key's value, making it the most recent; −1 when absent.
    int Get(int key);
    // Stores (key, value) as the most recent. Returns the key evicted to make
    // room (the least recent, when the table held `capacity` keys), else −1.
    // An empty table never evicts.
    int Put(int key, int value);
    size_t size() const { return recency_.size(); }

    // The number of keys kept; 200 until set, the value every owner uses.
    int capacity = 200;

private:
    using Entry = std::pair<int, int>;
    // Most recent first.
    std::list<Entry> recency_;
    std::unordered_map<int, std::list<Entry>::iterator> index_;
};

#endif  // NIMBO_3DFACELIB_VQFACE3DSMOOTHLRU_H_
