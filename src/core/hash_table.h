// The hash table List<Bucket<V,K>>: chained buckets plus a table-wide order list.
//
// In the type names the value type comes first and the key type second:
// List<Bucket<String,String>> maps a String to a String, List<Bucket<bool,String>> is a set of
// strings. String keys hash by String::Checksum(); integer, enum and pointer keys hash to their
// own 32-bit value. Keys compare exactly (a String by length and bytes, case-sensitive).
//
// Sizing: a table made for e expected entries has floor((e + 1) * 1.25) buckets; the bucket of a
// key is (unsigned) hash mod bucket count. Set never re-buckets; Rehash does. Iteration
// (First/Next, or a range-for over the nodes) follows the order list: insertion order until Sort
// re-links it. The positional operations of the container interface (Append, Insert, Delete and
// Get by index) are not supported by a table and end in an internal error.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/fatal.h"
#include "core/string.h"
#include "core/vector.h"

namespace core {

template <typename Node>
struct BucketChain;

// One entry of a table. Fields in this order: previous and next node in its chain, the key, the
// chain that holds it, the next and the previous entry in the table-wide order, the value.
template <typename V, typename K>
struct Bucket {
  Bucket* prev;
  Bucket* next;
  K key;
  BucketChain<Bucket>* chain;
  Bucket* order_next;
  Bucket* order_prev;
  V value;
};

// The doubly linked chain of one bucket; stored inline in the table's chain vector.
template <typename Node>
struct BucketChain {
  static constexpr bool kStoredInline = true;
  Node* first = nullptr;
  Node* last = nullptr;
};

namespace hash_internal {

inline uint32_t HashKey(const String& key) { return key.Checksum(); }
template <typename K>
uint32_t HashKey(const K& key) {
  if constexpr (std::is_pointer_v<K>) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
  } else {
    static_assert(std::is_integral_v<K> || std::is_enum_v<K>,
                  "keys are String, integer or pointer");
    return static_cast<uint32_t>(key);
  }
}

inline bool KeyEquals(const String& a, const String& b) { return a.Equals(b); }
template <typename K>
bool KeyEquals(const K& a, const K& b) {
  return a == b;
}

// floor((expected + 1) * 1.25), for expected >= 0 (a negative count counts as 0).
inline int BucketsFor(int expected) {
  if (expected < 0) expected = 0;
  return static_cast<int>((static_cast<int64_t>(expected) + 1) * 5 / 4);
}

// The bucket count Rehash(0) chooses for count entries in buckets buckets, or 0 to keep the
// size: kept while count < 4 * buckets and (buckets < 400 or 16 * count > buckets); otherwise
// max(16, floor(count * 1.6)).
inline int RehashTarget(int count, int buckets) {
  const int64_t c = count;
  const int64_t b = buckets;
  if (c < 4 * b && (b < 400 || 16 * c > b)) return 0;
  const int64_t target = c * 8 / 5;
  return target < 16 ? 16 : static_cast<int>(target);
}

}  // namespace hash_internal

template <typename Node>
class List;

template <typename V, typename K>
class List<Bucket<V, K>> : public Container<Bucket<V, K>> {
 public:
  using Node = Bucket<V, K>;
  using Chain = BucketChain<Node>;

  // A table for about expected entries: floor((expected + 1) * 1.25) buckets.
  explicit List(int expected = 0) { chains_.SetCount(hash_internal::BucketsFor(expected)); }
  ~List() { Clear(); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  // A moved-from table is empty with no buckets; Set gives it one bucket again.
  List(List&& other) noexcept { SwapWith(other); }
  List& operator=(List&& other) noexcept {
    if (this != &other) {
      Clear();
      chains_.Clear();
      SwapWith(other);
    }
    return *this;
  }

  int Count() const final { return count_; }
  int BucketCount() const { return chains_.Count(); }
  // The chain of bucket index (0..BucketCount()-1), or null.
  const Chain* ChainAt(int index) const { return const_cast<Vector<Chain>&>(chains_).Get(index); }

  // Gives key the value: true when a new entry was made (appended to the order list), false
  // when an existing entry's value was replaced.
  bool Set(const K& key, V value) {
    if (chains_.Count() == 0) chains_.SetCount(1);
    Chain* chain = ChainOf(key);
    for (Node* node = chain->first; node != nullptr; node = node->next) {
      if (hash_internal::KeyEquals(node->key, key)) {
        node->value = std::move(value);
        return false;
      }
    }
    Node* node = new Node{nullptr, nullptr, key, nullptr, nullptr, last_, std::move(value)};
    LinkIntoChain(node, chain);
    if (last_ != nullptr) {
      last_->order_next = node;
    } else {
      first_ = node;
    }
    last_ = node;
    ++count_;
    return true;
  }
  // The entry of key, or null.
  Node* Find(const K& key) const {
    if (chains_.Count() == 0) return nullptr;
    for (Node* node = ChainOf(key)->first; node != nullptr; node = node->next) {
      if (hash_internal::KeyEquals(node->key, key)) return node;
    }
    return nullptr;
  }
  // The value of key, or null.
  V* Lookup(const K& key) {
    Node* node = Find(key);
    return node != nullptr ? &node->value : nullptr;
  }
  const V* Lookup(const K& key) const {
    const Node* node = Find(key);
    return node != nullptr ? &node->value : nullptr;
  }
  bool Contains(const K& key) const { return Find(key) != nullptr; }
  // Removes the entry of key; false when there was none.
  bool Remove(const K& key) {
    Node* node = Find(key);
    if (node == nullptr) return false;
    UnlinkFromChain(node);
    if (node->order_prev != nullptr) {
      node->order_prev->order_next = node->order_next;
    } else {
      first_ = node->order_next;
    }
    if (node->order_next != nullptr) {
      node->order_next->order_prev = node->order_prev;
    } else {
      last_ = node->order_prev;
    }
    delete node;
    --count_;
    return true;
  }
  // Removes every entry; the bucket count stays.
  void Clear() final {
    for (Node* node = first_; node != nullptr;) {
      Node* next = node->order_next;
      delete node;
      node = next;
    }
    for (int i = 0; i < chains_.Count(); ++i) *chains_.Get(i) = Chain();
    first_ = last_ = nullptr;
    count_ = 0;
  }

  // Iteration in the order list. An entry may be removed once Next has been taken from it.
  Node* First() const { return first_; }
  Node* Last() const { return last_; }
  Node* Next(const Node* node) const { return node != nullptr ? node->order_next : nullptr; }

  // Re-links the order list sorted by compare(const Node&, const Node&) (three-way int, or a
  // bool "a before b"), with the run-time library's quick sort (not stable).
  template <typename Compare>
  void Sort(Compare compare) {
    if (count_ < 2) return;
    Vector<Node*> nodes;
    nodes.SetCount(count_);
    int i = 0;
    for (Node* node = first_; node != nullptr; node = node->order_next) nodes[i++] = node;
    nodes.Sort([&compare](Node* const& a, Node* const& b) {
      return vector_internal::ThreeWay(compare, *a, *b);
    });
    first_ = nodes[0];
    last_ = nodes[count_ - 1];
    for (int j = 0; j < count_; ++j) {
      nodes[j]->order_prev = j > 0 ? nodes[j - 1] : nullptr;
      nodes[j]->order_next = j + 1 < count_ ? nodes[j + 1] : nullptr;
    }
  }
  // Sorts the order list by key in the keys' default order (String keys as Vector<String>).
  void SortByKey(bool descending = false) {
    if (descending) {
      Sort([](const Node& a, const Node& b) {
        return vector_internal::DefaultCompare(b.key, a.key);
      });
    } else {
      Sort([](const Node& a, const Node& b) {
        return vector_internal::DefaultCompare(a.key, b.key);
      });
    }
  }

  // With n > 0 the table gets n buckets. With n <= 0 it keeps its size while
  // Count() < 4 * buckets and (buckets < 400 or 16 * Count() > buckets), otherwise it gets
  // max(16, floor(Count() * 1.6)) buckets. The entries move into their new chains in order-list
  // order; the order list itself is unchanged.
  void Rehash(int n = 0) {
    int target = n > 0 ? n : hash_internal::RehashTarget(count_, chains_.Count());
    if (target == 0) return;
    Vector<Chain> fresh;
    fresh.SetCount(target);
    for (Node* node = first_; node != nullptr; node = node->order_next) {
      LinkIntoChain(node, fresh.Get(static_cast<int>(hash_internal::HashKey(node->key) %
                                                     static_cast<uint32_t>(target))));
    }
    chains_.SwapWith(fresh);
  }

  class Iterator {
   public:
    explicit Iterator(Node* node) : node_(node) {}
    Node& operator*() const { return *node_; }
    Node* operator->() const { return node_; }
    Iterator& operator++() {
      node_ = node_->order_next;
      return *this;
    }
    bool operator==(const Iterator& o) const { return node_ == o.node_; }
    bool operator!=(const Iterator& o) const { return node_ != o.node_; }

   private:
    Node* node_;
  };
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(nullptr); }

 private:
  Chain* ChainOf(const K& key) const {
    const uint32_t buckets = static_cast<uint32_t>(chains_.Count());
    return const_cast<Vector<Chain>&>(chains_).Get(
        static_cast<int>(hash_internal::HashKey(key) % buckets));
  }
  static void LinkIntoChain(Node* node, Chain* chain) {
    node->chain = chain;
    node->next = nullptr;
    node->prev = chain->last;
    if (chain->last != nullptr) {
      chain->last->next = node;
    } else {
      chain->first = node;
    }
    chain->last = node;
  }
  static void UnlinkFromChain(Node* node) {
    Chain* chain = node->chain;
    if (node->prev != nullptr) {
      node->prev->next = node->next;
    } else {
      chain->first = node->next;
    }
    if (node->next != nullptr) {
      node->next->prev = node->prev;
    } else {
      chain->last = node->prev;
    }
  }
  void SwapWith(List& other) noexcept {
    std::swap(count_, other.count_);
    chains_.SwapWith(other.chains_);
    std::swap(first_, other.first_);
    std::swap(last_, other.last_);
  }

  int count_ = 0;
  Vector<Chain> chains_;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
};

}  // namespace core
