// String searching: the FIND_ flags, the wildcard matcher, line ends and Replace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/string.h"

namespace core {
namespace {

// Takes the length from the String, so a stray zero byte left by an edit would make the comparison
// fail.
std::string Bytes(const String& s) { return std::string(s.Text(), s.Length()); }

// One search and the position it should return. Text and needle are zero-ended, so needles with
// zero bytes inside are tested apart from the tables.
struct FindCase {
  const char* text;
  const char* needle;
  int start;
  unsigned flags;
  int expected;
};

void RunFindCases(const FindCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const FindCase& c = cases[i];
    // The needle's length is found from its zero byte. The message repeats the whole row, because
    // a failure inside this shared loop would not otherwise show which row it came from.
    EXPECT_EQ(String(c.text).Find(c.needle, kToZero, c.start, c.flags), c.expected)
        << "'" << c.text << "' / '" << c.needle << "' from " << c.start << " flags 0x" << std::hex
        << c.flags;
  }
}

TEST(StringFind, PlainCaseAndQuestionMark) {
  // FIND_RETURN_END gives the position behind the match, so "d" at 10 gives 11. When nothing is
  // found, a one-byte needle gives the text length, also 11 here, while a longer needle gives -1.
  // With one byte, the result alone therefore does not prove a hit.
  const FindCase cases[] = {
      {"hello world", "o", 0, 0, 4},
      {"hello world", "o", 5, 0, 7},
      {"hello world", "world", 0, 0, 6},
      {"hello world", "world", -5, 0, 6},  // start is clamped to 0
      {"hello world", "World", 0, 0, -1},
      {"hello world", "World", 0, FIND_NOCASE, 6},
      {"hello world", "w?r", 0, 0, -1},
      {"hello w?rld", "w?r", 0, 0, 6},
      {"hello world", "w?r", 0, FIND_QMARK, 6},
      {"hello world", "W?R", 0, FIND_QMARK | FIND_NOCASE, 6},
      {"hello world", "", 0, 0, -1},      // an empty needle finds nothing
      {"", "a", 0, 0, -1},                // nor does an empty text
      {"abc", "abcd", 0, 0, -1},
      {"abc", "c", 3, 0, -1},
      {"aaa", "aa", 1, 0, 1},
      {"hello world", "d", 0, FIND_RETURN_END, 11},
      {"hello world", "wor", 0, FIND_RETURN_END, 9},
      {"hello world", "z", 0, FIND_RETURN_END, 11},    // one byte: the length when not found
      {"hello world", "zz", 0, FIND_RETURN_END, -1},
      {"", "z", 0, FIND_RETURN_END, 0},
  };
  // The element count is worked out here because the array becomes a plain pointer in the call.
  RunFindCases(cases, sizeof cases / sizeof cases[0]);
  String zeros("a\0b\0c", 5);
  // Given a length, the needle may hold zero bytes. The text is 'a', 0, 'b', 0, 'c', so the pair
  // of zero and 'c' starts at 3.
  EXPECT_EQ(zeros.Find("\0c", 2), 3);
  EXPECT_EQ(zeros.FindChar('c'), 4);
  EXPECT_EQ(zeros.Find(String("b\0", 2)), 2);
}

TEST(StringFind, WholeWord) {
  // Letters, digits and '_' next to a match spoil it; '-', '.' and the ends of the text do not. A
  // byte from 128 up is a boundary unless FIND_HIGH_IS_WORD is set: with "\xE9" in front, the
  // match at 1 is then passed over for the one at 5. Backward, "cats" is rejected and the search
  // goes on to 0.
  const FindCase cases[] = {
      {"a cat.", "cat", 0, FIND_WHOLE_WORD, 2},
      {"cat-like", "cat", 0, FIND_WHOLE_WORD, 0},
      {"cats", "cat", 0, FIND_WHOLE_WORD, -1},
      {"my_cat", "cat", 0, FIND_WHOLE_WORD, -1},
      {"concat cat", "cat", 0, FIND_WHOLE_WORD, 7},
      {"cat2 cat", "cat", 0, FIND_WHOLE_WORD, 5},
      {"\xE9" "cat cat", "cat", 0, FIND_WHOLE_WORD, 1},
      {"\xE9" "cat cat", "cat", 0, FIND_WHOLE_WORD | FIND_HIGH_IS_WORD, 5},
      {"CAT", "cat", 0, FIND_WHOLE_WORD | FIND_NOCASE, 0},
      {"cat cats", "cat", 99, FIND_WHOLE_WORD | FIND_BACKWARD, 0},
  };
  RunFindCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(StringFind, BackwardQuotedAndAnyOf) {
  // Backward, the start limits where a match may begin, not where it ends: "abc" from 2 is found
  // at 0 although it reaches to 3. A quote that is not closed hides everything behind it. With
  // FIND_ANY_OF the needle is a set of single bytes, so FIND_RETURN_END falls back to the text
  // length, as it does for one byte.
  const FindCase cases[] = {
      {"a.b.c", ".", INT_MAX, FIND_BACKWARD, 3},
      {"a.b.c", ".", 2, FIND_BACKWARD, 1},
      {"a.b.c", ".", 0, FIND_BACKWARD, -1},
      {"abcabc", "abc", INT_MAX, FIND_BACKWARD, 3},
      {"abcabc", "abc", 2, FIND_BACKWARD, 0},
      {"abcabc", "ABC", INT_MAX, FIND_BACKWARD | FIND_NOCASE, 3},
      {"abcabc", "bc", INT_MAX, FIND_BACKWARD | FIND_RETURN_END, 6},
      {"say \"a,b\", c", ",", 0, 0, 6},
      {"say \"a,b\", c", ",", 0, FIND_SKIP_QUOTED, 9},
      {"\"x\" x", "x", 0, FIND_SKIP_QUOTED, 4},
      {"\"x x", "x", 0, FIND_SKIP_QUOTED, -1},  // the rest is quoted
      {"x \"x\" y", "x", INT_MAX, FIND_SKIP_QUOTED | FIND_BACKWARD, 0},
      {"\"a\"", "\"", 0, FIND_SKIP_QUOTED, -1},  // quote bytes never match
      {"path/to\\file", "\\/", 0, FIND_ANY_OF, 4},
      {"path/to\\file", "\\/", 5, FIND_ANY_OF, 7},
      {"path/to\\file", "\\/", INT_MAX, FIND_ANY_OF | FIND_BACKWARD, 7},
      {"path/to\\file", "\\/", 0, FIND_ANY_OF | FIND_RETURN_END, 5},
      {"path", "\\/", 0, FIND_ANY_OF | FIND_RETURN_END, 4},
      {"path", "\\/", 0, FIND_ANY_OF, -1},
      {"PATH", "ht", 0, FIND_ANY_OF | FIND_NOCASE, 2},
  };
  RunFindCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(StringFind, CharForms) {
  // The positions used below are 'a' 0, '=' 1, 'b' 2, '=' 3 and 'c' 4.
  String s("a=b=c");
  EXPECT_EQ(s.FindChar('='), 1);
  EXPECT_EQ(s.FindChar('=', 2), 3);
  EXPECT_EQ(s.FindChar('x'), -1);
  // The length as a fallback lets a caller take everything before a separator without a special
  // case for a missing one.
  EXPECT_EQ(s.FindChar('x', 0, FIND_RETURN_END), 5);
  EXPECT_EQ(s.FindLastChar('='), 3);
  EXPECT_EQ(s.FindLastChar('=', 2), 1);
  EXPECT_EQ(s.FindLastChar('a', INT_MAX, FIND_RETURN_END), 1);
  // The order within the set does not matter: 'b' at 2 comes before 'c' at 4 in the text.
  EXPECT_EQ(s.FindAnyOf("cb"), 2);
  EXPECT_EQ(s.FindNotOf("ab="), 4);
  EXPECT_EQ(s.FindNotOf("abc="), -1);
  // With an empty set every byte lies outside it, so the first one is the answer.
  EXPECT_EQ(s.FindNotOf(""), 0);
  EXPECT_EQ(String("\0x", 2).FindNotOf("x"), 0);
  EXPECT_TRUE(s.Contains("b=c"));
  EXPECT_FALSE(s.Contains("B=C"));
  EXPECT_TRUE(s.ContainsNoCase("B=C"));
  // Follows from Find, where an empty needle has no match.
  EXPECT_FALSE(s.Contains(""));
}

TEST(StringFind, Wildcard) {
  const unsigned w = FIND_WILDCARD;
  // Each '*' splits the needle into portions that must appear in order, and a match starts at the
  // first and ends behind the last. In "ab\nxab cd" the "ab" at 0 cannot reach "cd" without
  // crossing the line break, so the search resumes and succeeds at 4. FIND_WHOLE_WORD tests the
  // ends of the whole match: "cat" in "scat" fails on its left side, and "cut" at 5 is taken.
  const FindCase cases[] = {
      {"xabc", "a*c", 0, w, 1},
      {"xabc", "a*c", 0, w | FIND_RETURN_END, 4},
      {"xac", "a*c", 0, w, 1},             // '*' spans the empty run too
      {"xabc", "a*d", 0, w, -1},
      {"a*b axb", "a**b", 0, w, 0},        // "**" is a literal '*'
      {"axb", "a**b", 0, w, -1},
      {"a*xb", "a***b", 0, w, 0},          // literal '*', then a '*' that spans "x"
      {"abc", "*c", 0, w, -1},             // an empty portion never matches
      {"abc", "a*", 0, w, -1},
      {"abc", "*", 0, w, -1},
      {"ab\nxab cd", "ab*cd", 0, w, 4},    // backtracks over the line break
      {"ab\nxab cd", "ab*cd", 0, w | FIND_WILD_CROSSES_LINES, 0},
      {"a b\na b c", "a*b*c", 0, w, 4},
      {"a b\na b c", "a*b*c", 0, w | FIND_RETURN_END, 9},
      {"ab\rcd", "ab*cd", 0, w, -1},
      {"abcd", "ab*cd", 0, w, 0},          // adjacent portions
      {"scat cut", "c*t", 0, w | FIND_WHOLE_WORD, 5},
      {"scat", "c*t", 0, w | FIND_WHOLE_WORD, -1},
      {"XaYbZ", "A*B", 0, w | FIND_NOCASE, 1},
      {"a1b a2c", "a?c", 0, w | FIND_QMARK, 4},
      {"f(1, 2) f(3)", "f(*)", 0, w, 0},
      {"f(1, 2) f(3)", "f(*)", 1, w, 8},
      {"k=\"a*b\" ab", "a*b", 0, w | FIND_SKIP_QUOTED, 8},
      {"ab ab", "a*b", INT_MAX, w | FIND_BACKWARD, 3},
  };
  RunFindCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(StringFind, WildcardBacktracksOverManyLines) {
  // Many first-portion hits, each failing at the next line break, before the one that matches.
  std::string text;
  // Each line is 8 bytes long, so the text behind them starts at 20000 * 8 = 160000.
  for (int i = 0; i < 20000; ++i) text += "begin x\n";
  text += "begin end";
  String s(text.c_str());
  EXPECT_EQ(s.Find("begin*end", kToZero, 0, FIND_WILDCARD), 20000 * 8);
  // Every one of the 20001 "begin" hits fails here. Scanning the rest of the text again from each
  // hit would make the work grow with the square of the line count.
  EXPECT_EQ(s.Find("begin*nowhere", kToZero, 0, FIND_WILDCARD), -1);
}

TEST(StringFind, LineEnd) {
  // The result is the position behind the break, or that of the break itself with
  // LINE_RETURN_BREAK. "\r\n" and "\n\r" are one break each, but a start of 3 lies inside the
  // pair, and the remaining "\n" then counts alone. In the first quoted row the break at 2 is
  // inside quotes; skipping it leads to the one at 5, so 6 is returned.
  struct Case {
    const char* text;
    int start;
    unsigned flags;
    int expected;
  } cases[] = {
      {"ab\r\ncd", 0, 0, 4},
      {"ab\n\rcd", 0, 0, 4},
      {"ab\n\ncd", 0, 0, 3},  // two breaks
      {"ab\rcd", 0, 0, 3},
      {"ab\r\ncd", 0, LINE_RETURN_BREAK, 2},
      {"ab\r\ncd", 3, LINE_RETURN_BREAK, 3},
      {"ab\r\ncd", 4, 0, -1},
      {"ab\r\ncd", 4, LINE_LENGTH_IF_NONE, 6},
      {"\"a\nb\"\nc", 0, 0, 3},
      {"\"a\nb\"\nc", 0, LINE_SKIP_QUOTED, 6},
      {"\"a\nb", 0, LINE_SKIP_QUOTED | LINE_LENGTH_IF_NONE, 4},
      {"", 0, 0, -1},
      {"", 0, LINE_LENGTH_IF_NONE, 0},
      {"x\n", -3, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(String(c.text).FindLineEnd(c.start, c.flags), c.expected)
        << c.text << " from " << c.start;
  }
}

// The result is a count of occurrences, except with FIND_FIRST_ONLY, where it is a position.
struct ReplaceCase {
  const char* text;
  const char* search;
  const char* replacement;
  unsigned flags;
  int start, max_count, skip;
  int result;
  const char* after;
};

void RunReplaceCases(const ReplaceCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const ReplaceCase& c = cases[i];
    // Replace edits in place, so each row starts from a fresh String.
    String s(c.text);
    EXPECT_EQ(s.Replace(c.search, c.replacement, c.flags, c.start, c.max_count, c.skip), c.result)
        << "'" << c.text << "' '" << c.search << "' -> '" << c.replacement << "'";
    EXPECT_EQ(Bytes(s), c.after) << "'" << c.text << "' '" << c.search << "'";
    // Rows with shorter, equal and longer replacements all pass through here, so the String is
    // checked after each kind of edit.
    EXPECT_EQ(s.Check(), 0);
  }
}

TEST(StringReplace, CountsSkipsAndLimits) {
  // The result is the replaced occurrences plus those passed over by the skip: with a skip of 1
  // and a limit of 2, "x x x x" gives 1 + 2 = 3. A skip of 5 with two occurrences gives 2 and
  // changes nothing. Backward, limit and skip count from the end, so a skip of 1 spares the last
  // 'a'. With FIND_ANY_OF each byte found is exchanged for the whole replacement.
  const ReplaceCase cases[] = {
      {"aXbXc", "X", "YY", 0, 0, INT_MAX, 0, 2, "aYYbYYc"},
      {"aXbXc", "X", "Y", 0, 0, INT_MAX, 0, 2, "aYbYc"},
      {"aXbXc", "X", "", 0, 0, INT_MAX, 0, 2, "abc"},
      {"XX", "X", "", 0, 0, INT_MAX, 0, 2, ""},
      {"x x x x", "x", "y", 0, 0, 2, 1, 3, "x y y x"},    // passed-over ones count too
      {"x x x x", "x", "yy", 0, 0, 2, 1, 3, "x yy yy x"},
      {"x x x x", "x", "y", 0, 3, INT_MAX, 0, 2, "x x y y"},
      {"x x", "x", "y", 0, 0, INT_MAX, 5, 2, "x x"},
      {"XaXaX", "X", "--", 0, 1, INT_MAX, 0, 2, "Xa--a--"},  // rebuilt: the part before start kept
      {"aa", "a", "ba", 0, 0, INT_MAX, 0, 2, "baba"},     // inserted text is not searched
      {"aaaa", "aa", "b", 0, 0, INT_MAX, 0, 2, "bb"},     // occurrences never overlap
      {"abc", "", "x", 0, 0, INT_MAX, 0, 0, "abc"},
      {"abc", "b", "x", 0, 0, 0, 0, 0, "abc"},
      {"abc", "b", "x", 0, 0, -1, 0, 0, "abc"},
      {"", "b", "x", 0, 0, INT_MAX, 0, 0, ""},
      {"Cat cat CAT", "cat", "dog", FIND_NOCASE, 0, INT_MAX, 0, 3, "dog dog dog"},
      {"cat cats cat", "cat", "dog", FIND_WHOLE_WORD, 0, INT_MAX, 0, 2, "dog cats dog"},
      {"a-a-a", "a", "bb", FIND_BACKWARD, INT_MAX, 1, 0, 1, "a-a-bb"},
      {"a-a-a", "a", "b", FIND_BACKWARD, INT_MAX, 2, 0, 2, "a-b-b"},
      {"a-a-a", "a", "bb", FIND_BACKWARD, INT_MAX, INT_MAX, 1, 3, "bb-bb-a"},
      {"a.b;c", ".;", "__", FIND_ANY_OF, 0, INT_MAX, 0, 2, "a__b__c"},
      {"a.b;c", ".;", "_", FIND_ANY_OF, 0, INT_MAX, 0, 2, "a_b_c"},
  };
  RunReplaceCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(StringReplace, FirstOnlyReturnsThePosition) {
  // A position of 0 is a valid hit, so "nothing replaced" is -1 here, not the 0 of the counting
  // form. A limit of 0 also gives -1, even though "o" occurs. With a skip of 1 the first "two" at
  // 4 is left alone and the result is 8.
  const ReplaceCase cases[] = {
      {"one two two", "two", "2", FIND_FIRST_ONLY, 0, INT_MAX, 0, 4, "one 2 two"},
      {"one two two", "two", "2", FIND_FIRST_ONLY, 0, INT_MAX, 1, 8, "one two 2"},
      {"one two two", "two", "222", FIND_FIRST_ONLY, 5, INT_MAX, 0, 8, "one two 222"},
      {"one", "two", "2", FIND_FIRST_ONLY, 0, INT_MAX, 0, -1, "one"},
      {"one", "", "2", FIND_FIRST_ONLY, 0, INT_MAX, 0, -1, "one"},
      {"one", "o", "2", FIND_FIRST_ONLY, 0, 0, 0, -1, "one"},
  };
  RunReplaceCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(StringReplace, WildcardAndQuestionMarkFills) {
  const unsigned w = FIND_WILDCARD;
  // The first '*' of the replacement takes the text spanned by the first '*' of the search, the
  // second takes the second, and '?' is numbered separately. In "fxobar" the '?' stands for "x"
  // and the '*' for "ba", so "?*" gives "xba". Wildcards together with FIND_BACKWARD replace
  // nothing. "key=*" has an empty last portion and matches nothing, while the ';' in the next row
  // gives it an end.
  const ReplaceCase cases[] = {
      {"x<ab>y<c>", "<*>", "[*]", w, 0, INT_MAX, 0, 2, "x[ab]y[c]"},
      {"(1,2) (33,4)", "(*,*)", "*+*", w, 0, INT_MAX, 0, 2, "1+2 33+4"},
      {"(1,2)", "(*,*)", "*/*/*", w, 0, INT_MAX, 0, 1, "1/2/*"},  // no third span: literal
      {"(1,2)", "(*,*)", "**", w, 0, INT_MAX, 0, 1, "*"},  // "**" in the replacement is '*'
      {"<a>\n<b\n>", "<*>", "#", w, 0, INT_MAX, 0, 1, "#\n<b\n>"},
      {"<a>\n<b\n>", "<*>", "#", w | FIND_WILD_CROSSES_LINES, 0, INT_MAX, 0, 2, "#\n#"},
      {"<a> <b>", "<*>", "*", w | FIND_BACKWARD, INT_MAX, INT_MAX, 0, 0, "<a> <b>"},
      {"<a>", "*>", "x", w, 0, INT_MAX, 0, 0, "<a>"},  // an empty portion never matches
      {"abc adc", "a?c", "x?y", FIND_QMARK, 0, INT_MAX, 0, 2, "xby xdy"},
      {"abc", "a?c", "??", FIND_QMARK, 0, INT_MAX, 0, 1, "b?"},  // no second '?': literal
      {"abc", "a?c", "x?y", 0, 0, INT_MAX, 0, 0, "abc"},
      {"a?c", "a?c", "x?y", 0, 0, INT_MAX, 0, 1, "x?y"},  // without the flag '?' is plain
      {"fxobar", "f?o*r", "?*", w | FIND_QMARK, 0, INT_MAX, 0, 1, "xba"},
      {"KEY=1 key=22", "key=*", "[*]", w | FIND_NOCASE, 0, INT_MAX, 0, 0, "KEY=1 key=22"},
      {"KEY=1; key=22;", "key=*;", "[*]", w | FIND_NOCASE, 0, INT_MAX, 0, 2, "[1] [22]"},
      {"a.b a.c", "a.*", "X", w, 0, INT_MAX, 0, 0, "a.b a.c"},
  };
  RunReplaceCases(cases, sizeof cases / sizeof cases[0]);
}

// Handed to Replace as the context pointer. It tells the callback which occurrence to refuse and
// collects what the callback was offered, in order.
struct Veto {
  std::vector<int> positions_seen;
  std::vector<int> lengths_seen;
  int vetoed_position;
};

bool VetoOne(const String& text, int pos, int length, void* context) {
  Veto* veto = static_cast<Veto*>(context);
  veto->positions_seen.push_back(pos);
  veto->lengths_seen.push_back(length);
  // The occurrence must lie inside the text passed along with it, whatever has been replaced
  // before.
  EXPECT_LE(pos + length, text.Length());
  // Returning false refuses this occurrence; the search carries on behind it.
  return pos != veto->vetoed_position;
}

TEST(StringReplace, CallbackVeto) {
  {
    // Longer replacement: a vetoed occurrence is neither replaced nor counted nor limited.
    Veto veto{{}, {}, 0};
    String s("aaaa");
    // The 'a' at 0 is refused, those at 1 and 2 use up the limit of 2, and the one at 3 is not
    // offered.
    EXPECT_EQ(s.Replace("a", "bb", 0, 0, 2, 0, VetoOne, &veto), 2);
    EXPECT_EQ(Bytes(s), "abbbba");
    // Positions refer to the text as it was before the call. In the edited text the third 'a'
    // would already have moved to 3.
    EXPECT_EQ(veto.positions_seen, (std::vector<int>{0, 1, 2}));
  }
  {
    // Same length: the vetoed occurrence still uses up one of max_count.
    Veto veto{{}, {}, 0};
    String s("aaaa");
    // Callers who combine a limit with a veto get fewer replacements than in the block above: 0 is
    // refused, 1 is replaced, and the limit of 2 is spent.
    EXPECT_EQ(s.Replace("a", "b", 0, 0, 2, 0, VetoOne, &veto), 1);
    EXPECT_EQ(Bytes(s), "abaa");
  }
  {
    // Vetoed ones are not among the passed-over ones.
    Veto veto{{}, {}, 2};
    String s("x x x x");
    // The 'x' at 0 is passed over, the one at 2 is refused, and those at 4 and 6 are replaced, so
    // the result is 1 + 2 = 3.
    EXPECT_EQ(s.Replace("x", "yy", 0, 0, INT_MAX, 1, VetoOne, &veto), 3);
    EXPECT_EQ(Bytes(s), "x x yy yy");
  }
  {
    // The callback sees each wildcard occurrence with its whole length.
    Veto veto{{}, {}, -1};
    String s("<a> <bcd>");
    EXPECT_EQ(s.Replace("<*>", "*", FIND_WILDCARD, 0, INT_MAX, 0, VetoOne, &veto), 2);
    EXPECT_EQ(Bytes(s), "a bcd");
    // The second occurrence is still reported at 4, although the first has shrunk from "<a>" to
    // "a".
    EXPECT_EQ(veto.positions_seen, (std::vector<int>{0, 4}));
    EXPECT_EQ(veto.lengths_seen, (std::vector<int>{3, 5}));
  }
  {
    Veto veto{{}, {}, 4};
    String s("one two two");
    // Refusing the match at 4 does not end a first-only replacement; the next one at 8 is taken
    // and its position returned.
    EXPECT_EQ(s.Replace("two", "2", FIND_FIRST_ONLY, 0, INT_MAX, 0, VetoOne, &veto), 8);
    EXPECT_EQ(Bytes(s), "one two 2");
  }
}

TEST(StringReplace, NullReplacementRemoves) {
  String s("aXbXc");
  // A null replacement acts as an empty text, so both matches are deleted.
  EXPECT_EQ(s.Replace("X", nullptr), 2);
  EXPECT_EQ(Bytes(s), "abc");
  EXPECT_EQ(s.Check(), 0);
}

TEST(StringReplace, TextsFromTheOwnBlock) {
  String s("abcabc");
  // Both arguments point into the block being edited: the search is "abc" and the replacement
  // "cabc". They must keep their old content while the text grows from 6 to 8 bytes.
  EXPECT_EQ(s.Replace(s.Text() + 3, s.Text() + 2), 2);
  EXPECT_EQ(Bytes(s), "cabccabc");
  String t("ab");
  // Replacing a text by itself still counts as one replacement, though no byte changes.
  EXPECT_EQ(t.Replace(t.Text(), t.Text()), 1);
  EXPECT_EQ(Bytes(t), "ab");
}

}  // namespace
}  // namespace core
