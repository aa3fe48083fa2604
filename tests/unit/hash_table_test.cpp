/*
 * Checks a hash table that links each entry twice: into the chain of its bucket, and into an order
 * list that gives the insertion or sorted order. ExpectChainsSound inspects the chains and
 * OrderOfKeys reads the order list, so a test can look at both after removals, sorting or
 * rehashing. Set leaves the bucket count alone; Rehash is the call that changes it. The death
 * tests run positional operations in a child process and expect it to end with a fatal message.
 */
#include "core/hash_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/string.h"
#include "unit/fatal_line.h"

namespace core {
namespace {

template <typename Table>
std::vector<std::string> OrderOfKeys(const Table& table) {
  // The range-for follows the order list and not the buckets, so the result shows insertion or
  // sort order. Keys need a Text() method, which limits this helper to tables with string keys.
  std::vector<std::string> keys;
  for (const auto& node : table) keys.push_back(node.key.Text());
  return keys;
}

// Every entry lives in the chain of its bucket, (unsigned) hash mod bucket count, and every
// chain holds only its own entries.
template <typename V, typename K>
void ExpectChainsSound(const List<Bucket<V, K>>& table) {
  int seen = 0;
  for (int b = 0; b < table.BucketCount(); ++b) {
    const auto* chain = table.ChainAt(b);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_NE(chain, nullptr);
    const Bucket<V, K>* previous = nullptr;
    for (const Bucket<V, K>* node = chain->first; node != nullptr; node = node->next) {
      // Both sides are unsigned, because a negative key would otherwise give a negative remainder
      // and no valid bucket.
      EXPECT_EQ(hash_internal::HashKey(node->key) % static_cast<uint32_t>(table.BucketCount()),
                static_cast<uint32_t>(b));
      EXPECT_EQ(node->chain, chain);
      // The first node of a chain must have a null prev, which is why previous starts as null.
      EXPECT_EQ(node->prev, previous);
      previous = node;
      ++seen;
    }
    // For an empty chain the loop leaves previous null, so last must be null too and not point at
    // a removed node.
    EXPECT_EQ(chain->last, previous);
  }
  // Comparing totals catches an entry that was dropped from its chain or is linked into two of
  // them.
  EXPECT_EQ(seen, table.Count());
  EXPECT_EQ(table.ChainAt(table.BucketCount()), nullptr);
}

TEST(HashTableSizing, BucketsForExpectedEntries) {
  struct Case {
    int expected;
    int buckets;
  } cases[] = {{0, 1}, {10, 13}, {1, 2}, {3, 5}, {12, 16}, {319, 400}, {-5, 1}};
  for (const Case& c : cases) {
    List<Bucket<int, int>> table(c.expected);
    EXPECT_EQ(table.BucketCount(), c.buckets) << c.expected;
  }
}

TEST(HashTableSizing, RehashRule) {
  struct Case {
    int buckets;
    int entries;
    int after;
  } cases[] = {
      {16, 64, 102},   // 64 is not below 4 * 16: floor(64 * 1.6)
      {400, 25, 40},   // a big table with 16 * 25 = 400 not above 400 shrinks
      {400, 26, 400},  // 16 * 26 > 400: kept
      {399, 1, 399},   // below 400 buckets: kept
      {1, 4, 16},      // at least 16
      {16, 63, 16},
  };
  for (const Case& c : cases) {
    List<Bucket<int, int>> table;
    // A positive argument sets the bucket count directly, which puts the table into the state the
    // rule is to be tried on; the later Rehash(0) lets the table choose.
    table.Rehash(c.buckets);
    for (int i = 0; i < c.entries; ++i) table.Set(i * 7919, i);
    // Filling must not have changed the bucket count, or Rehash(0) would start from a different
    // state than the case names.
    ASSERT_EQ(table.BucketCount(), c.buckets);
    table.Rehash(0);
    // With 1 bucket and 4 entries the table counts as crowded, since 4 is not below 4 * 1; floor(4
    // * 1.6) is 6, which the minimum raises to 16. With 63 entries in 16 buckets, 63 is below 64
    // and nothing changes.
    EXPECT_EQ(table.BucketCount(), c.after) << c.buckets << "/" << c.entries;
    ExpectChainsSound(table);
    for (int i = 0; i < c.entries; ++i) {
      ASSERT_NE(table.Lookup(i * 7919), nullptr);
      EXPECT_EQ(*table.Lookup(i * 7919), i);
    }
  }
}

TEST(HashTable, BucketIsUnsignedHashModCount) {
  List<Bucket<bool, int>> ints(10);  // 13 buckets
  ints.Set(-1, true);                // 0xFFFFFFFF mod 13 = 8 (not -1 mod 13)
  // The ASSERT guards the dereference below: a key in another bucket would leave this chain empty
  // and first null.
  ASSERT_NE(ints.ChainAt(8)->first, nullptr);
  EXPECT_EQ(ints.ChainAt(8)->first->key, -1);

  List<Bucket<int, String>> strings(10);
  strings.Set("abcd", 1);  // checksum 0xDE461F02 mod 13 = 11
  ASSERT_NE(strings.ChainAt(11)->first, nullptr);
  EXPECT_EQ(strings.ChainAt(11)->first->key, "abcd");
}

TEST(HashTable, SetLookupRemoveKeepInsertionOrder) {
  // Room for 2 entries means 3 buckets, so four keys must put at least two into one chain, and
  // lookup has to tell them apart by key.
  List<Bucket<String, String>> table(2);
  EXPECT_TRUE(table.Set("one", "1"));
  EXPECT_TRUE(table.Set("two", "2"));
  EXPECT_TRUE(table.Set("three", "3"));
  EXPECT_TRUE(table.Set("One", "case counts"));
  EXPECT_FALSE(table.Set("two", "2b"));  // replaced in place: keeps its position
  EXPECT_EQ(table.Count(), 4);
  ASSERT_NE(table.Lookup("two"), nullptr);
  EXPECT_EQ(*table.Lookup("two"), "2b");
  EXPECT_EQ(*table.Lookup("One"), "case counts");
  // Keys differ by case, so the stored "one" and "One" are no match for "ONE".
  EXPECT_EQ(table.Lookup("ONE"), nullptr);
  EXPECT_TRUE(table.Contains("three"));
  EXPECT_EQ(OrderOfKeys(table), (std::vector<std::string>{"one", "two", "three", "One"}));

  EXPECT_TRUE(table.Remove("one"));
  // The result tells whether an entry was there, so removing the same key twice gives true and
  // then false.
  EXPECT_FALSE(table.Remove("one"));
  EXPECT_TRUE(table.Remove("One"));
  EXPECT_TRUE(table.Set("one", "again"));  // a new entry goes to the end
  EXPECT_EQ(OrderOfKeys(table), (std::vector<std::string>{"two", "three", "one"}));
  EXPECT_EQ(table.Count(), 3);
  ExpectChainsSound(table);

  // First/Next walk the same order, and Last ends it.
  std::string walked;
  for (auto* node = table.First(); node != nullptr; node = table.Next(node)) {
    walked += node->value.Text();
    walked += ";";
  }
  EXPECT_EQ(walked, "2b;3;again;");
  EXPECT_EQ(table.Last()->key, "one");
  EXPECT_EQ(table.Last()->order_next, nullptr);
  EXPECT_EQ(table.First()->order_prev, nullptr);

  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.First(), nullptr);
  // Clear drops the entries but keeps the 3 buckets, and the table takes new entries at once.
  EXPECT_EQ(table.BucketCount(), 3);
  EXPECT_FALSE(table.Contains("two"));
  EXPECT_TRUE(table.Set("two", "fresh"));
  ExpectChainsSound(table);
}

TEST(HashTable, SetNeverRehashes) {
  List<Bucket<int, int>> table;  // one bucket
  for (int i = 0; i < 200; ++i) table.Set(i, i * i);
  EXPECT_EQ(table.BucketCount(), 1);
  EXPECT_EQ(*table.Lookup(150), 22500);
  // 200 entries are far above 4 per bucket, so the explicit call grows the table to 200 * 1.6 =
  // 320 buckets.
  table.Rehash();
  EXPECT_EQ(table.BucketCount(), 320);
  ExpectChainsSound(table);
  int expected = 0;
  // The keys went in as 0, 1, 2 and so on, so counting along proves that rehashing rebuilt the
  // chains without touching the order list.
  for (const auto& node : table) EXPECT_EQ(node.key, expected++);  // order list unchanged
}

TEST(HashTable, ManyStringKeysSurviveRemovalsAndRehash) {
  List<Bucket<int, String>> table(10);
  for (int i = 0; i < 1000; ++i) table.Set(String::FromInt(i), i);
  for (int i = 0; i < 1000; i += 2) ASSERT_TRUE(table.Remove(String::FromInt(i)));
  table.Rehash();
  // The size follows the entries still present: 500 * 1.6 = 800. Counting the removed ones would
  // give 1600.
  EXPECT_EQ(table.BucketCount(), 800);
  ExpectChainsSound(table);
  for (int i = 0; i < 1000; ++i) {
    const int* value = table.Lookup(String::FromInt(i));
    if (i % 2 == 0) {
      EXPECT_EQ(value, nullptr);
    } else {
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(*value, i);
    }
  }
  EXPECT_EQ(table.First()->key, "1");
  EXPECT_EQ(table.Last()->key, "999");
}

TEST(HashTable, SortRelinksTheOrderList) {
  List<Bucket<int, String>> table(8);
  const char* keys[] = {"pear", "Apple", "fig", "apple", "banana"};
  // The values run down from 10 as the keys go in (pear 10, Apple 9, fig 8, apple 7, banana 6), so
  // sorting by value gives an order that differs from both key orders.
  for (int i = 0; i < 5; ++i) table.Set(keys[i], 10 - i);
  table.SortByKey();
  EXPECT_EQ(OrderOfKeys(table),
            (std::vector<std::string>{"Apple", "apple", "banana", "fig", "pear"}));
  table.SortByKey(true);
  EXPECT_EQ(OrderOfKeys(table),
            (std::vector<std::string>{"pear", "fig", "banana", "apple", "Apple"}));
  table.Sort(
      [](const Bucket<int, String>& a, const Bucket<int, String>& b) { return a.value < b.value; });
  EXPECT_EQ(OrderOfKeys(table),
            (std::vector<std::string>{"banana", "apple", "fig", "Apple", "pear"}));
  // The order list is consistent in both directions and the chains are untouched.
  std::vector<std::string> backwards;
  // Walking back through order_prev catches a sort that relinks only the forward pointers.
  for (auto* node = table.Last(); node != nullptr; node = node->order_prev)
    backwards.push_back(node->key.Text());
  EXPECT_EQ(backwards, (std::vector<std::string>{"pear", "Apple", "fig", "apple", "banana"}));
  ExpectChainsSound(table);
  EXPECT_EQ(*table.Lookup("fig"), 8);
}

TEST(HashTable, PointerKeysAndMove) {
  int a = 0;
  int b = 0;
  List<Bucket<bool, void*>> set(4);
  // Pointer keys compare by address: a and b hold the same value, 0, and still make two entries.
  EXPECT_TRUE(set.Set(&a, true));
  EXPECT_TRUE(set.Set(&b, true));
  EXPECT_FALSE(set.Set(&a, true));
  List<Bucket<bool, void*>> moved = std::move(set);
  EXPECT_EQ(moved.Count(), 2);
  EXPECT_TRUE(moved.Contains(&b));
  EXPECT_EQ(set.Count(), 0);  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  EXPECT_FALSE(set.Contains(&a));
  EXPECT_TRUE(set.Set(&a, true));
  // The move took the buckets along, so the emptied table starts again with a single bucket and
  // not with the size it was built with.
  EXPECT_EQ(set.BucketCount(), 1);
}

void VisibleHandler(const char* message) {
  // The patterns of the death tests match <CR><LF> as visible text, so the message has to go
  // through this helper and not be printed raw.
  test_support::WriteFatalLine("fatal: ", message, "\n");
}

using Node = Bucket<int, int>;

void RunOnTable(void (*operation)(Container<Node>&)) {
  // The handler is set here, inside the statement that EXPECT_EXIT runs in the child process, so
  // the parent keeps its own.
  SetFatalHandler(&VisibleHandler);
  List<Node> table(3);
  // One entry is present, so index 0 would be valid for Delete and Get; the fatal error comes from
  // the operation and not from a bad index.
  table.Set(1, 1);
  operation(table);
}

TEST(HashTableDeathTest, PositionalOperationsAreInternalErrors) {
  // Lambdas without captures convert to plain function pointers, which lets one loop run each
  // operation through the Container base.
  void (*operations[])(Container<Node>&) = {
      [](Container<Node>& c) { c.Insert(0, Node{}); },
      [](Container<Node>& c) { c.Append(Node{}); },
      [](Container<Node>& c) { c.Delete(0); },
      [](Container<Node>& c) { c.Get(0); },
  };
  for (auto operation : operations) {
    EXPECT_EXIT(RunOnTable(operation), ::testing::ExitedWithCode(1),
                "^fatal: Internal Fatal Error<CR><LF>Module: .*<CR><LF>Line: ");
  }
}

TEST(HashTableDeathTest, ChainVectorRejectsInsertion) {
  // SetCount may size the vector, but Insert must end the process. Nodes store the address of
  // their chain, so shifting the chains would leave those pointers at the wrong bucket.
  EXPECT_EXIT(
      {
        SetFatalHandler(&VisibleHandler);
        Vector<BucketChain<Node>> chains;
        chains.SetCount(2);
        chains.Insert(0, BucketChain<Node>());
      },
      ::testing::ExitedWithCode(1), "^fatal: Internal Fatal Error<CR><LF>Module: ");
}

}  // namespace
}  // namespace core
