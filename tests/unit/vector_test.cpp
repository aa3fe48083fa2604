/*
 * Checks the container's visible contents together with its block layout, meaning the capacity and
 * the index of the first used slot. The growth tests pin exact layouts for the three storage
 * kinds, while the typed tests run the same edits on several element types and look at the
 * contents. Small helpers turn integers into elements and back, so one expected list serves
 * numbers and strings alike. Later tests cover rotation, sorting, element lifetimes and use
 * through the base interface. The death tests come last and run each failing access in a child
 * process, because a fatal error ends the process.
 */
#include "core/vector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/string.h"
#include "unit/fatal_line.h"

namespace core {
namespace {

// Elements of the typed tests are made from small integers and read back as integers.
template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
int ToInt(T v) {
  // Narrowing is harmless here because the typed tests use small values.
  return static_cast<int>(v);
}
int ToInt(const String& v) { return v.ParseInt(); }
template <typename T>
T FromInt(int v) {
  return static_cast<T>(v);
}
// A cast from int cannot serve for strings, so this specialization writes the number as decimal
// text, which ParseInt reads back.
template <>
String FromInt<String>(int v) {
  return String::FromInt(v);
}

// Appends one element at a time, so the block follows the normal growth steps. Layout tests depend
// on this: six ints fill a block of 6 slots, while seven leave 3 of 10 slots free.
template <typename T>
Vector<T> Make(std::initializer_list<int> values) {
  Vector<T> v;
  for (int x : values) v.Append(FromInt<T>(x));
  return v;
}

// Reads through the vector's own iteration, so the result is in element order wherever the
// elements start in the block.
template <typename T>
std::vector<int> Values(const Vector<T>& v) {
  std::vector<int> out;
  for (const T& x : v) out.push_back(ToInt(x));
  return out;
}

// Gives a braced list a type and wraps it in parentheses. A bare list inside EXPECT_EQ would be
// split by the preprocessor at its commas.
std::vector<int> Seq(std::initializer_list<int> values) { return std::vector<int>(values); }

// A class element that counts its live instances, to show that boxed elements are made and
// destroyed exactly once.
struct Tracked {
  static int live;
  int value = 0;
  Tracked() { ++live; }
  // Copies must be counted as well, since the destructor lowers the count for them too. Declaring
  // this constructor also suppresses the implicit move, so a moved Tracked is copied and counted.
  Tracked(const Tracked& o) : value(o.value) { ++live; }
  ~Tracked() { --live; }
};
int Tracked::live = 0;

TEST(VectorGrowth, StorageKindFollowsElementType) {
  EXPECT_EQ(Vector<int>::kKind, VectorKind::kWords);
  EXPECT_EQ(Vector<void*>::kKind, VectorKind::kWords);
  EXPECT_EQ(Vector<unsigned>::kKind, VectorKind::kWords);
  EXPECT_EQ(Vector<bool>::kKind, VectorKind::kBytes);
  EXPECT_EQ(Vector<String>::kKind, VectorKind::kBoxed);
  EXPECT_EQ(Vector<Array<String>>::kKind, VectorKind::kBoxed);
}

// Capacity is n + n/2 with a minimum of 6, until the spare part reaches its limit of 2048 slots.
// 1365 gives 1365 + 682 = 2047, but 1366 jumps to 1366 + 2048 = 3414.
TEST(VectorGrowth, WordCapacity) {
  struct Case {
    int n;
    int capacity;
  } cases[] = {{0, 6},     {1, 6},       {4, 6},       {5, 7},      {7, 10},
               {100, 150}, {1365, 2047}, {1366, 3414}, {5000, 7048}};
  for (const Case& c : cases) {
    EXPECT_EQ(vector_internal::WordCapacity(c.n), c.capacity) << c.n;
  }
}

TEST(VectorGrowth, WordsGrowInPlaceFromTheStart) {
  Vector<int> v;
  std::vector<int> capacities;
  for (int i = 0; i < 11; ++i) {
    v.Append(i);
    capacities.push_back(v.Capacity());
    EXPECT_EQ(v.StartIndex(), 0);
  }
  // The seventh element needs 7 + 3 = 10 slots and the eleventh 11 + 5 = 16. Appends in between
  // reuse the spare slots.
  EXPECT_EQ(capacities, Seq({6, 6, 6, 6, 6, 6, 10, 10, 10, 10, 16}));
  EXPECT_EQ(Values(v), Seq({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(VectorGrowth, WordsFrontDeletionAndMoveWhenTheBackIsFull) {
  Vector<int> v = Make<int>({1, 2, 3, 4, 5, 6});
  v.Delete(0);
  v.Delete(0);
  EXPECT_EQ(v.StartIndex(), 2);  // deleting at the front only advances the start
  EXPECT_EQ(v.Capacity(), 6);
  v.Append(7);  // start 2 + 5 passes 6: moved to (6 - 5) / 4 = 0
  EXPECT_EQ(v.StartIndex(), 0);
  EXPECT_EQ(v.Capacity(), 6);
  EXPECT_EQ(Values(v), Seq({3, 4, 5, 6, 7}));
}

// Idle slots are those beyond WordCapacity of the new count, at four bytes each. 2000 idle slots
// are 8000 bytes, just under the limit, so the first reduction keeps the block.
TEST(VectorGrowth, WordsShrinkWhen8192BytesIdle) {
  Vector<int> v;
  v.SetCount(5000);
  EXPECT_EQ(v.Capacity(), 7048);
  for (int i = 0; i < 5000; ++i) v[i] = i;
  v.SetCount(3000);  // 7048 - 5048 = 2000 slots idle: kept
  EXPECT_EQ(v.Capacity(), 7048);
  // WordCapacity(10) is 15, which leaves 7033 slots idle, or 28132 bytes.
  v.SetCount(10);  // new block of 15 slots, elements at (15 - 10) / 4 = 1
  EXPECT_EQ(v.Capacity(), 15);
  EXPECT_EQ(v.StartIndex(), 1);
  EXPECT_EQ(Values(v), Seq({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Growing past 15 slots again provides a large block, so that emptying it has something to
  // release.
  v.SetCount(3000);
  v.DeleteRange(0, 2999);  // emptied: the block shrinks to the minimum of 6 slots
  EXPECT_EQ(v.Capacity(), 6);
  EXPECT_EQ(v.Count(), 0);
}

TEST(VectorGrowth, BoxedBlocksAndStartIndex) {
  Vector<String> v;
  std::vector<int> layout;  // capacity * 100 + start after each append
  for (int i = 0; i < 8; ++i) {
    v.Append(String::FromInt(i));
    // Packs both numbers into one so that a mismatch shows the whole history: 601 means 6 slots
    // with the first element in slot 1.
    layout.push_back(v.Capacity() * 100 + v.StartIndex());
  }
  // n > capacity: n + n/2 slots at n/4; start + n passing the capacity: moved to (cap - n) / 2.
  EXPECT_EQ(layout, Seq({100, 300, 300, 601, 601, 600, 1001, 1001}));
  EXPECT_EQ(Values(v), Seq({0, 1, 2, 3, 4, 5, 6, 7}));
}

// Each insert moves the shorter-reaching side according to where the free room lies. The start
// index shows which side moved, and the capacity must stay at 10 throughout.
TEST(VectorGrowth, BoxedInsertShiftsBySpareRoom) {
  Vector<String> v = Make<String>({0, 1, 2, 3, 4, 5, 6});  // 10 slots, start 1
  ASSERT_EQ(v.Capacity(), 10);
  v.Delete(0);
  v.Delete(0);
  ASSERT_EQ(v.StartIndex(), 3);
  // Free room 5, start 3 > 2.5: the two elements before the point move toward the front.
  v.Insert(2, "20");
  EXPECT_EQ(v.StartIndex(), 2);
  // Free room 4, start 2 is not above 2: the elements behind the point move back.
  v.Insert(2, "21");
  EXPECT_EQ(v.StartIndex(), 2);
  // At the front with room there, nothing else moves.
  v.Prepend("22");
  EXPECT_EQ(v.StartIndex(), 1);
  EXPECT_EQ(Values(v), Seq({22, 2, 3, 21, 20, 4, 5, 6}));
  EXPECT_EQ(v.Capacity(), 10);
}

// Shrinking waits until the count is below a quarter of the capacity, then allocates n + n/2 slots
// starting at n/4, as growth does.
TEST(VectorGrowth, BoxedShrinksAboveFiveHundred) {
  Vector<String> v;
  v.SetCount(2000);
  EXPECT_EQ(v.Capacity(), 3000);
  EXPECT_EQ(v.StartIndex(), 500);
  v[0] = "first";
  // Index 699 is the last element to survive the cut to 700, so it shows that the whole kept range
  // is carried into the smaller block.
  v[699] = "kept";
  v.SetCount(751);  // not below 3000 / 4
  EXPECT_EQ(v.Capacity(), 3000);
  v.SetCount(700);  // 700 < 750: 1050 slots, start 175
  EXPECT_EQ(v.Capacity(), 1050);
  EXPECT_EQ(v.StartIndex(), 175);
  EXPECT_EQ(v[0], "first");
  EXPECT_EQ(v[699], "kept");
  EXPECT_TRUE(v[1].IsEmpty());
}

// This kind keeps no spare room: each change of count gives a block of just that many elements,
// and the start stays at 0.
TEST(VectorGrowth, BytesBlockIsExactlyCount) {
  Vector<bool> v;
  v.Append(true);
  v.Append(false);
  v.Append(true);
  EXPECT_EQ(v.Capacity(), 3);
  v.Insert(1, true);
  EXPECT_EQ(v.Capacity(), 4);
  v.Delete(0);
  EXPECT_EQ(v.Capacity(), 3);
  EXPECT_EQ(v.StartIndex(), 0);
  EXPECT_TRUE(v[0]);
  EXPECT_FALSE(v[1]);
  EXPECT_TRUE(v[2]);
  v.Rotate(1);
  EXPECT_FALSE(v[0]);
  EXPECT_TRUE(v[1]);
  EXPECT_TRUE(v[2]);
  v.SetCount(0);
  EXPECT_EQ(v.Capacity(), 0);
}

// The same operations on plain words (slots of four, eight and two bytes) and on boxed elements.
template <typename T>
class VectorOps : public ::testing::Test {};
using ElementTypes = ::testing::Types<int, String, int64_t, uint16_t>;
// Each TYPED_TEST below is instantiated once per listed type, so its body has to compile and hold
// for numbers and strings.
TYPED_TEST_SUITE(VectorOps, ElementTypes);

// Rotation counts wrap around the length: with five elements, 7 acts as 2 and -1 as 4. A range
// whose last index is one below its first is empty and deletes nothing. Added elements read as 0
// for every type, since an empty string parses to 0. AppendAll on the vector itself must append
// the original five elements only, even though the source grows meanwhile.
TYPED_TEST(VectorOps, EditingOperations) {
  using T = TypeParam;
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer.
    void (*edit)(Vector<T>&);
    std::vector<int> expected;
  } cases[] = {
      {"Insert middle", [](Vector<T>& v) { v.Insert(2, FromInt<T>(9)); }, {0, 1, 9, 2, 3, 4}},
      {"Insert end", [](Vector<T>& v) { v.Insert(5, FromInt<T>(9)); }, {0, 1, 2, 3, 4, 9}},
      {"Prepend", [](Vector<T>& v) { v.Prepend(FromInt<T>(9)); }, {9, 0, 1, 2, 3, 4}},
      {"Delete last", [](Vector<T>& v) { v.Delete(4); }, {0, 1, 2, 3}},
      {"Delete middle", [](Vector<T>& v) { v.Delete(3); }, {0, 1, 2, 4}},
      {"DeleteRange", [](Vector<T>& v) { v.DeleteRange(1, 3); }, {0, 4}},
      {"DeleteRange empty", [](Vector<T>& v) { v.DeleteRange(5, 4); }, {0, 1, 2, 3, 4}},
      {"DeleteRange all", [](Vector<T>& v) { v.DeleteRange(0, 4); }, {}},
      {"PopLast", [](Vector<T>& v) { EXPECT_EQ(ToInt(v.PopLast()), 4); }, {0, 1, 2, 3}},
      {"Swap", [](Vector<T>& v) { v.Swap(0, 4); }, {4, 1, 2, 3, 0}},
      {"MoveUp", [](Vector<T>& v) { v.MoveUp(1, 3); }, {0, 3, 1, 2, 4}},
      {"MoveDown", [](Vector<T>& v) { v.MoveDown(1, 3); }, {0, 2, 3, 1, 4}},
      {"MoveUp one", [](Vector<T>& v) { v.MoveUp(2, 2); }, {0, 1, 2, 3, 4}},
      {"Reverse", [](Vector<T>& v) { v.Reverse(); }, {4, 3, 2, 1, 0}},
      {"Rotate 2", [](Vector<T>& v) { v.Rotate(2); }, {2, 3, 4, 0, 1}},
      {"Rotate -1", [](Vector<T>& v) { v.Rotate(-1); }, {4, 0, 1, 2, 3}},
      {"Rotate 7", [](Vector<T>& v) { v.Rotate(7); }, {2, 3, 4, 0, 1}},
      {"SetCount up", [](Vector<T>& v) { v.SetCount(7); }, {0, 1, 2, 3, 4, 0, 0}},
      {"SetCount down", [](Vector<T>& v) { v.SetCount(2); }, {0, 1}},
      {"AppendAll self", [](Vector<T>& v) { v.AppendAll(v); }, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4}},
      {"Clear", [](Vector<T>& v) { v.Clear(); }, {}},
  };
  for (const Case& c : cases) {
    // A fresh vector for each case keeps one edit from affecting the next.
    Vector<T> v = Make<T>({0, 1, 2, 3, 4});
    c.edit(v);
    EXPECT_EQ(Values(v), c.expected) << c.name;
    EXPECT_EQ(v.Count(), static_cast<int>(c.expected.size())) << c.name;
  }
}

// Get answers an index outside the elements with null, where At ends the process.
TYPED_TEST(VectorOps, GetIsUncheckedAndNull) {
  using T = TypeParam;
  Vector<T> v = Make<T>({5, 6});
  ASSERT_NE(v.Get(1), nullptr);
  EXPECT_EQ(ToInt(*v.Get(1)), 6);
  EXPECT_EQ(v.Get(-1), nullptr);
  EXPECT_EQ(v.Get(2), nullptr);
  EXPECT_EQ(Vector<T>().Get(0), nullptr);
}

TYPED_TEST(VectorOps, FrontQueueKeepsOrder) {
  // Many appends and front deletions: the elements stay in order however the block is laid out.
  using T = TypeParam;
  Vector<T> v;
  int next = 0;
  int expected_first = 0;
  for (int round = 0; round < 300; ++round) {
    for (int i = 0; i < 3; ++i) v.Append(FromInt<T>(next++));
    v.Delete(0);
    ++expected_first;
  }
  // Each round adds three and removes one, so 600 of the 900 appended elements remain, beginning
  // with 300.
  ASSERT_EQ(v.Count(), next - expected_first);
  for (int i = 0; i < v.Count(); ++i) ASSERT_EQ(ToInt(v[i]), expected_first + i);
  EXPECT_LE(v.StartIndex() + v.Count(), v.Capacity());
}

// Sort takes either a three-way comparator, where a negative result puts a first, or a bool one,
// where true does. The second call therefore sorts downward.
TYPED_TEST(VectorOps, SortWithComparators) {
  using T = TypeParam;
  Vector<T> v = Make<T>({3, 1, 4, 1, 5, 9, 2, 6});
  v.Sort([](const T& a, const T& b) { return ToInt(a) - ToInt(b); });
  EXPECT_EQ(Values(v), Seq({1, 1, 2, 3, 4, 5, 6, 9}));
  v.Sort([](const T& a, const T& b) { return ToInt(b) < ToInt(a); });  // a bool "before"
  EXPECT_EQ(Values(v), Seq({9, 6, 5, 4, 3, 2, 1, 1}));
}

TEST(VectorRotate, ThroughBackRoomFrontRoomOrNewBlock) {
  // Six words in 10 slots at start 0: four slots of back room.
  Vector<int> v = Make<int>({0, 1, 2, 3, 4, 5, 6});
  v.Delete(6);
  ASSERT_EQ(v.Capacity(), 10);
  ASSERT_EQ(v.StartIndex(), 0);
  // The elements fill slots 0 to 5; copying the first two to slots 6 and 7 and advancing the start
  // avoids shifting the other four.
  v.Rotate(2);  // the first two go behind the last
  EXPECT_EQ(v.StartIndex(), 2);
  EXPECT_EQ(Values(v), Seq({2, 3, 4, 5, 0, 1}));
  // Rotating six elements by 5 equals moving one element the other way, which needs just one free
  // slot in front.
  v.Rotate(5);  // the last one goes before the first, into the front room
  EXPECT_EQ(v.StartIndex(), 1);
  EXPECT_EQ(Values(v), Seq({1, 2, 3, 4, 5, 0}));
  v.Rotate(3);  // three fit behind
  EXPECT_EQ(v.StartIndex(), 4);
  EXPECT_EQ(Values(v), Seq({4, 5, 0, 1, 2, 3}));
  // Full block: neither end has room for three, so a new block of WordCapacity(6) = 9 slots
  // with the elements at (9 - 6) / 4 = 0.
  Vector<int> full = Make<int>({0, 1, 2, 3, 4, 5});
  ASSERT_EQ(full.Capacity(), 6);
  full.Rotate(3);
  EXPECT_EQ(full.Capacity(), 9);
  EXPECT_EQ(full.StartIndex(), 0);
  EXPECT_EQ(Values(full), Seq({3, 4, 5, 0, 1, 2}));
}

// Case is ignored first and byte order breaks ties, so "A" precedes "a" but both precede "Ab". The
// leading bar in the joined text is the empty string.
TEST(VectorSort, StringsByNoCaseThenExactAndExactReverse) {
  Vector<String> v;
  for (const char* s : {"b", "B", "a", "ab", "A", "c", "", "Ab"}) v.Append(s);
  v.Sort();
  std::string joined;
  for (const String& s : v) joined += std::string(s.Text()) + "|";
  EXPECT_EQ(joined, "|A|a|Ab|ab|B|b|c|");
  v.SortDescending();
  joined.clear();
  for (const String& s : v) joined += std::string(s.Text()) + "|";
  EXPECT_EQ(joined, "c|b|B|ab|Ab|a|A||");
}

// A signed comparison would read 0xFFFFFFFF as -1 and put it first.
TEST(VectorSort, ScalarsDefaultOrder) {
  Vector<unsigned> v;
  for (unsigned x : {3u, 0xFFFFFFFFu, 0u, 7u}) v.Append(x);
  v.Sort();
  EXPECT_EQ(v[0], 0u);
  EXPECT_EQ(v[3], 0xFFFFFFFFu);
  v.SortDescending();
  EXPECT_EQ(v[0], 0xFFFFFFFFu);
  EXPECT_EQ(v[3], 0u);
}

TEST(VectorBoxed, ElementsAreMadeAndDestroyedOnce) {
  Tracked::live = 0;
  {
    Vector<Tracked> v;
    v.SetCount(5);
    EXPECT_EQ(Tracked::live, 5);
    v[4].value = 44;
    // Points at the element itself, not at its slot in the block, so it stays valid while the
    // block is reallocated by the prepends.
    Tracked* stable = &v[4];
    for (int i = 0; i < 100; ++i) v.Prepend(Tracked());
    EXPECT_EQ(&v[104], stable);  // boxed elements never move
    EXPECT_EQ(v[104].value, 44);
    // The three that remain are all prepended ones; the marked element at 104 is destroyed here,
    // so stable must not be used afterwards.
    v.SetCount(3);
    EXPECT_EQ(Tracked::live, 3);
    Vector<Tracked> copy = v;
    EXPECT_EQ(Tracked::live, 6);
    copy.Delete(1);
    EXPECT_EQ(Tracked::live, 5);
    // Moving the vector hands over its two elements without creating any, so the count stays at 3
    // + 2.
    Vector<Tracked> moved = std::move(copy);
    EXPECT_EQ(Tracked::live, 5);
  }
  EXPECT_EQ(Tracked::live, 0);
}

// Compiles only while adding and popping elements never copy them, because unique_ptr has no copy
// constructor.
TEST(VectorBoxed, MoveOnlyElements) {
  Vector<std::unique_ptr<int>> v;
  v.Append(std::make_unique<int>(1));
  v.Insert(0, std::make_unique<int>(0));
  v.Prepend(std::make_unique<int>(-1));
  std::unique_ptr<int> last = v.PopLast();
  EXPECT_EQ(*last, 1);
  ASSERT_EQ(v.Count(), 2);
  EXPECT_EQ(*v[0], -1);
  EXPECT_EQ(*v[1], 0);
}

// Appending the same row twice stores two independent copies, so changing one reaches neither the
// other nor the source.
TEST(VectorBoxed, ArrayOfStringsIsADeepCopiedElement) {
  Vector<Array<String>> table;
  Array<String> row;
  row.Append("x");
  row.Append("y");
  table.Append(row);
  table.Append(row);
  table[0][1] = "changed";
  EXPECT_EQ(table[1][1], "y");
  EXPECT_EQ(row[1], "y");
  EXPECT_EQ(table[0].Count(), 2);
}

TEST(VectorString, IsASplitSink) {
  Vector<String> fields;
  EXPECT_EQ(String("a,,b,").Split(",", 0, fields), 2);
  ASSERT_EQ(fields.Count(), 2);
  EXPECT_EQ(fields[0], "a");
  EXPECT_EQ(fields[1], "b");
  // With empty fields kept, the text yields "a", "", "b" and "". Split appends to the sink without
  // clearing it, so the two earlier fields bring the count to 6.
  EXPECT_EQ(String("a,,b,").Split(",", SPLIT_KEEP_EMPTY, fields), 4);
  EXPECT_EQ(fields.Count(), 6);
}

// Calls go through the base reference while the last check reads the vector itself. The contents
// run from 1 to 0, 1, 2, and deleting index 1 leaves 0 and 2.
TEST(VectorInterface, VirtualOperationsReachTheVector) {
  Vector<int> v;
  Container<int>& c = v;
  c.Append(1);
  c.Insert(0, 0);
  c.Append(2);
  c.Delete(1);
  EXPECT_EQ(c.Count(), 2);
  ASSERT_NE(c.Get(1), nullptr);
  EXPECT_EQ(*c.Get(1), 2);
  c.Clear();
  EXPECT_EQ(v.Count(), 0);
}

TEST(VectorTypeName, Readable) {
  EXPECT_STREQ(vector_internal::TypeName<int>(), "int");
  EXPECT_STREQ(vector_internal::TypeName<String>(), "String");
  EXPECT_STREQ(vector_internal::TypeName<Array<String>>(), "Array<String>");
  EXPECT_STREQ(vector_internal::TypeName<const char*>(), "const char*");
}

// Writes the fatal message on one line with CR and LF visible, for the death expectations.
void VisibleHandler(const char* message) {
  test_support::WriteFatalLine("fatal: ", message, "\n");
}

// The reported max_index is the count minus one, hence -1 for an empty vector. Insert also accepts
// the index just past the end, so with one element 1 would be valid and 2 is the first to fail.
// The expected texts are regular expressions, which is why the brackets are escaped.
TEST(VectorDeathTest, AtOutsideTheElementsEndsWithTheVectorMessage) {
  struct Case {
    void (*access)();
    const char* message;
  } cases[] = {
      {[] {
         Make<int>({1, 2, 3}).At(-1);
       },
       "fatal: Vector<int>\\[-1\\]<CR><LF>max_index = 2\n"},
      {[] {
         Make<int>({1, 2, 3}).At(3);
       },
       "fatal: Vector<int>\\[3\\]<CR><LF>max_index = 2\n"},
      {[] {
         Make<String>({1, 2, 3})[3];
       },
       "fatal: Vector<String>\\[3\\]<CR><LF>max_index = 2\n"},
      {[] { Vector<bool>().At(0); }, "fatal: Vector<bool>\\[0\\]<CR><LF>max_index = -1\n"},
      {[] { Vector<int>().PopLast(); }, "fatal: Vector<int>\\[-1\\]<CR><LF>max_index = -1\n"},
      {[] { Make<String>({1}).Insert(2, "x"); },
       "fatal: Vector<String>\\[2\\]<CR><LF>max_index = 0\n"},
      {[] {
         Make<int>({1, 2}).Swap(0, 2);
       },
       "fatal: Vector<int>\\[2\\]<CR><LF>max_index = 1\n"},
  };
  for (const Case& c : cases) {
    // The handler is installed inside the statement, so it takes effect in the child process alone
    // and the test process keeps its own.
    EXPECT_EXIT(
        {
          SetFatalHandler(&VisibleHandler);
          c.access();
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

// Unlike DeleteRange, which accepts 5 to 4 as empty, MoveUp treats a first index above the last as
// a fatal error. The pattern leaves the path and line number open, so edits to the header do not
// break it.
TEST(VectorDeathTest, ReversedRangeIsAnInternalError) {
  EXPECT_EXIT(
      {
        SetFatalHandler(&VisibleHandler);
        Make<int>({1, 2, 3}).MoveUp(2, 1);
      },
      ::testing::ExitedWithCode(1),
      "fatal: Internal Fatal Error<CR><LF>Module: .*vector\\.h<CR><LF>Line: ");
}

}  // namespace
}  // namespace core
