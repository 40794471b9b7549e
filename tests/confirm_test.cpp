// The Y/N question before a save: which answers save, which leave the file
// alone, which ask again, and how lines longer than the answer buffer and the
// end of input are taken.
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

// The text ends in a blank with no line feed, so repeated prompts run on in one line of output and
// a test must add the line feed seen at the end of input itself.
Bytes prompt() { return sjis("変更してよろしいですか(Y or N) ? "); }

Bytes repeated(const Bytes& text, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// No user name is set here, so an edit with "-uTARO" adds a user line and the blocks before and
// after it must differ.
HeaderFields original_header() {
    HeaderFields h;
    h.comment = "hello";
    h.data = "DATA";
    return h;
}

// Only the user name differs from original_header(), which makes this the exact effect of "-uTARO"
// and nothing else.
HeaderFields edited_header() {
    HeaderFields h = original_header();
    h.user = "TARO";
    return h;
}

TEST(Confirm, AnswersDecideTheSave) {
    struct Case {
        const char* title;
        Bytes input;
        // Counts the first prompt too, so each read that gives no answer adds one to a minimum of
        // 1.
        int prompts;
        bool saved;
        bool input_ends = false;  // a line feed follows the last prompt
    };
    // One read takes at most 27 bytes, and only its first byte decides. With 27 blanks, 30 z and
    // "\nn\n", the reads are 27 blanks, 27 z, "zzz\n" and "n\n": three ask again and the fourth
    // declines, giving 4 prompts. With 27 x the line feed is left over and is read as an empty
    // line, which costs one more prompt than 26 x.
    const std::vector<Case> cases = {
        {"Y", "Y\n", 1, true},
        {"y", "y\n", 1, true},
        {"yes", "yes\n", 1, true},
        {"Y without line end", "Y", 1, true},
        {"N", "N\n", 1, false},
        {"n", "n\n", 1, false},
        {"no, then more lines", "no\ny\n", 1, false},
        {"empty line asks again", "\ny\n", 2, true},
        {"blank first asks again", " y\nn\n", 2, false},
        {"other letters ask again", "x\nq\nN\n", 3, false},
        {"26 bytes and a line feed fit one read", Bytes(26, 'x') + "\ny\n", 2, true},
        {"27 bytes leave the line feed for the next read", Bytes(27, 'x') + "\ny\n", 3, true},
        {"the rest of a long line answers the next prompt", Bytes(27, ' ') + "yes\nn\n", 2, true},
        {"a long line's rest can ask again", Bytes(27, ' ') + Bytes(30, 'z') + "\nn\n", 4,
         false},
        {"end of input", "", 1, false, true},
        {"end of input after a wrong answer", "maybe\n", 2, false, true},
        {"end of input inside a line", " ", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        const Bytes original = pi_file(pi_fields(original_header()));
        dir.write("B.PI", original);
        RunOptions options;
        options.input = c.input;

        const RunResult r = run_kelvo(dir.path(), {"-uTARO", "b"}, options);

        // Declining the save or running out of input still counts as a successful run.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, detail_block("変更前", "B.PI", original_header()) +
                             detail_block("変更後", "B.PI", edited_header()) +
                             repeated(prompt(), c.prompts) + (c.input_ends ? "\n" : ""));
        std::map<std::string, Bytes> expected = {{"B.PI", original}};
        if (c.saved) {
            expected["B.PI"] = pi_file(pi_fields(edited_header()));
            expected["B.BAK"] = original;
        }
        // The whole directory is compared, so a declined save must leave no B.BAK behind, and a
        // save must leave nothing besides the new file and its backup.
        EXPECT_EQ(dir.snapshot(), expected);
    }
}

// The answers are read from one input, file after file: what one prompt
// leaves unread is the next file's answer, and the end of input answers no
// for every file that is left.
TEST(Confirm, AnswersCarryOverToTheNextFile) {
    struct Answer {
        int prompts;
        bool saved;
        bool input_ends;  // a line feed follows the file's last prompt
    };
    struct Case {
        const char* title;
        Bytes input;
        Answer a, b;
    };
    // In the long line, "y" and 26 blanks fill the 27 bytes of the first read and save A.PI. The
    // "n\n" left over then answers for B.PI without a new line being needed.
    const std::vector<Case> cases = {
        {"one answer per file", "n\ny\n", {1, false, false}, {1, true, false}},
        {"a long line answers both", "y" + Bytes(26, ' ') + "n\n", {1, true, false},
         {1, false, false}},
        {"end of input leaves both", "", {1, false, true}, {1, false, true}},
        {"end of input after the first answer", "y\n", {1, true, false}, {1, false, true}},
    };
    const Bytes original = pi_file(pi_fields(original_header()));
    const Bytes edited = pi_file(pi_fields(edited_header()));
    // Builds the output expected for one file. Both blocks are printed whether or not the answer
    // saves, so only the prompts and the closing line feed depend on the answer.
    const auto shown = [](const std::string& name, const Answer& answer) {
        return detail_block("変更前", name, original_header()) +
               detail_block("変更後", name, edited_header()) +
               repeated(prompt(), answer.prompts) + (answer.input_ends ? "\n" : "");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("A.PI", original);
        dir.write("B.PI", original);
        RunOptions options;
        options.input = c.input;

        const RunResult r = run_kelvo(dir.path(), {"-b", "-uTARO", "*"}, options);

        EXPECT_EQ(r.status, 0);
        // The wildcard must yield A.PI before B.PI, because the answers are handed out in that
        // order.
        EXPECT_EQ(r.out, shown("A.PI", c.a) + shown("B.PI", c.b));
        EXPECT_EQ(dir.read("A.PI"), c.a.saved ? edited : original);
        EXPECT_EQ(dir.read("B.PI"), c.b.saved ? edited : original);
    }
}

// The prompt reaches standard output before the answer is read: the input
// is held back until it has appeared.
TEST(Confirm, PromptIsShownBeforeTheAnswerIsAwaited) {
    TempDir dir;
    const Bytes original = pi_file(pi_fields(original_header()));
    dir.write("B.PI", original);
    RunOptions options;
    options.input = "y\n";
    // Set by the callback below. Without this flag the test could pass on the right output alone,
    // even if the callback had never run.
    bool prompted = false;
    const RunResult r =
        run_kelvo_on_prompt(dir.path(), {"-b", "-uTARO", "b"}, [&] { prompted = true; }, options);
    EXPECT_TRUE(prompted);
    EXPECT_EQ(r.status, 0);
    // One prompt and no line feed after it: the answer was read from input and is not echoed to
    // the output.
    EXPECT_EQ(r.out, detail_block("変更前", "B.PI", original_header()) +
                         detail_block("変更後", "B.PI", edited_header()) + prompt());
    EXPECT_EQ(dir.read("B.PI"), pi_file(pi_fields(edited_header())));
}

TEST(Confirm, SilentEditAsksNothingAndSaves) {
    TempDir dir;
    const Bytes original = pi_file(pi_fields(original_header()));
    dir.write("B.PI", original);
    RunOptions options;
    // An answer of no would keep the file as it was, so the saved result below shows that the
    // input had no say.
    options.input = "n\n";  // never read
    const RunResult r = run_kelvo(dir.path(), {"-z0", "-uTARO", "b"}, options);
    EXPECT_EQ(r.status, 0);
    // With "-z0" the blocks are left out as well as the prompt, yet the backup is still made.
    EXPECT_EQ(r.out, "");
    const std::map<std::string, Bytes> expected = {
        {"B.PI", pi_file(pi_fields(edited_header()))}, {"B.BAK", original}};
    EXPECT_EQ(dir.snapshot(), expected);
}

}  // namespace
}  // namespace kelvo::testing
