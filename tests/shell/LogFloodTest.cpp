// The log pane appends in place: what it shows must not depend on how the text was cut into
// appends, and a flood past its capacity leaves the newest text and one marker line.
#include "tests/support/DialogDriver.h"
#include "ui/FirmwareDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace movaran::test;

namespace {

// Matches the pane's own figures; a change there must be seen here.
constexpr std::size_t kCapacity = std::size_t{4} << 20;
// An overlong line is shown in rows of this many bytes: the 3082-byte line below takes four rows
// of 1024, 1024, 1024 and 10.
constexpr std::size_t kRowBytes = 1024;

QPlainTextEdit* FloodedLogOf(QWidget* window) {
    return qobject_cast<QPlainTextEdit*>(Control(window, IDC_LOG));
}

// What the pane shows for text set at once: each CR LF, bare CR or bare LF is a line break,
// the rest is UTF-8. Lines here stay shorter than a row.
QString ShownAtOnce(const std::string& text) {
    // Example: "a\rb\n\r\rc" becomes "a", "b", two empty lines and "c", with each break one "\n";
    // only a CR directly followed by LF swallows that LF.
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            shown += text[i];
        }
    }
    // Bytes that are not valid UTF-8 become whatever QString::fromUtf8 makes of them, and the pane
    // is expected to match that.
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

// Lists the UTF-16 code units in hex, each followed by a space, so a failure message shows marks
// and replacement characters that would print as nothing or look alike.
std::string CodePoints(const QString& text) {
    std::string out;
    for (const QChar c : text)
        out += QString::number(c.unicode(), 16).toStdString() + ' ';
    return out;
}

// This is the line count the log control reports through EM_GETLINECOUNT, and it is compared with
// the reference pane's block count.
int LineCount(CFirmwareDlg& dlg) {
    return static_cast<int>(dlg.GetDlgItem(IDC_LOG)->SendMessage(EM_GETLINECOUNT));
}

// The pane as it shows text set at once.
struct AtOnce {
    // A separate QPlainTextEdit filled in one setPlainText call is the reference that each
    // appended result must equal.
    explicit AtOnce(const std::string& text) { pane.setPlainText(ShownAtOnce(text)); }
    QPlainTextEdit pane;
};

struct SplitCase {
    const char* name;
    std::string text;
};

// The list is built once, on the first call. Each case aims at a place where a cut can fall inside
// a CR LF pair or inside a multi-byte, unfinished, invalid, invisible or direction-changing
// sequence.
const std::vector<SplitCase>& SplitCases() {
    static const std::vector<SplitCase> cases = {
        {"CrLf", "USER_ID\r\nPassword\r\n>"},
        {"BareCrThenLf", "a\rb\n\r\rc\n\nd"},
        {"TwoByteSequence", "caf\xc3\xa9 ok"},
        {"ThreeByteSequence", "\xe2\x82\xac 5"},
        {"FourByteSequence", "x\xf0\x9f\x98\x80y"},
        {"SequenceBeforeLineBreak", "\xe2\x82\xac\r\n\xc3\xa9"},
        {"UnfinishedSequences", "\xe2\x82 \xf0\x9f\x98\r\n\xc3"},
        {"StrayAndInvalidBytes", "\x80\xbf\xc0\xaf\xed\xa0\x80\xf5\x80\xff\xfe ok"},
        {"ByteOrderMark", "\xef\xbb\xbfstart\xef\xbb\xbf"},
        {"ParagraphSeparator", "one\xe2\x80\xa9two"},
        {"RightToLeft", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\xe2\x82\xac\xd7\xa9"},
        {"CombiningMark", "e\xcc\x81\xcc\x81x"},
    };
    return cases;
}

// Appends the pieces of text as the sockets do and checks the pane against the text set at once.
testing::AssertionResult ShowsAsAtOnce(CFirmwareDlg& dlg, QWidget* window,
                                       const std::vector<std::string>& pieces) {
    // Clearing first makes each call start from an empty log, so earlier calls on the same dialog
    // cannot leak into the comparison.
    dlg.ClearLog();
    std::string whole;
    for (const std::string& piece : pieces) {
        dlg.AppendText(piece.c_str());
        whole += piece;
    }
    // The stored text must be exactly the bytes appended; only the display may turn line breaks
    // and invalid bytes into something else.
    if (Text(window, IDC_LOG) != whole)
        return testing::AssertionFailure() << "the window text is not the bytes appended";
    const AtOnce atOnce(whole);
    const QString shown = FloodedLogOf(window)->toPlainText();
    if (shown != atOnce.pane.toPlainText())
        return testing::AssertionFailure() << "shows " << CodePoints(shown) << " instead of "
                                           << CodePoints(atOnce.pane.toPlainText());
    if (LineCount(dlg) != atOnce.pane.document()->blockCount())
        return testing::AssertionFailure()
               << LineCount(dlg) << " lines instead of " << atOnce.pane.document()->blockCount();
    return testing::AssertionSuccess();
}

} // namespace

TEST(LogFlood, AppendedPiecesShowAsTheWholeTextWouldWhereverItIsCut) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        for (const SplitCase& c : SplitCases()) {
            // Cuts run from 0 to the full length, so an empty first or last piece is tried too; a
            // 4-byte text gets five two-piece splits.
            for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
                EXPECT_TRUE(ShowsAsAtOnce(dlg, window, {c.text.substr(0, cut), c.text.substr(cut)}))
                    << c.name << " cut at " << cut;
                // The second cut always falls after the first and before the end, so the middle
                // and last pieces are never empty; the number of checks grows with the square of
                // the length.
                for (std::size_t second = cut + 1; second < c.text.size(); ++second)
                    EXPECT_TRUE(
                        ShowsAsAtOnce(dlg, window,
                                      {c.text.substr(0, cut), c.text.substr(cut, second - cut),
                                       c.text.substr(second)}))
                        << c.name << " cut at " << cut << " and " << second;
            }
        }
    });
}

TEST(LogFlood, RandomBytesInRandomPiecesShowAsTheWholeText) {
    // The alphabet mixes letters, CR and LF with bytes from multi-byte, stray and invalid
    // sequences, so random pieces cut them anywhere.
    const std::string alphabet =
        "ab \r\n\x80\xbf\xc3\xa9\xe2\x82\xac\xf0\x9f\xed\xc0\xf5\xff\xef\xbb";
    // The fixed seed 12 makes every run try the same 400 rounds, so a failing round number can be
    // run again.
    std::mt19937 random(12);
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        for (int round = 0; round < 400; ++round) {
            // Each round has 1 to 5 pieces of 0 to 8 bytes each; ASSERT stops at the first failing
            // round.
            std::vector<std::string> pieces(1 + random() % 5);
            for (std::string& piece : pieces)
                for (std::size_t n = random() % 9; n > 0; --n)
                    piece += alphabet[random() % alphabet.size()];
            ASSERT_TRUE(ShowsAsAtOnce(dlg, window, pieces)) << "round " << round;
        }
    });
}

TEST(LogFlood, AnOverlongLineGoesOnInRowsAndIsCopiedAsOneLine) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        std::string line;
        // The line is 3 * 1024 + 10 = 3082 letters with no break. It is appended in pieces of
        // 1000, 1000, 1000 and 82 bytes, which do not line up with the rows.
        for (std::size_t i = 0; i < 3 * kRowBytes + 10; ++i)
            line += static_cast<char>('a' + i % 26);
        dlg.AppendLine("before");
        for (std::size_t at = 0; at < line.size(); at += 1000)
            dlg.AppendText(line.substr(at, 1000).c_str());
        dlg.AppendLine("");
        dlg.AppendLine("after");

        EXPECT_EQ(Text(window, IDC_LOG), "before\r\n" + line + "\r\nafter\r\n");
        // before, four rows of the line, after, and the empty line at the end.
        EXPECT_EQ(LineCount(dlg), 7);
        QPlainTextEdit* pane = FloodedLogOf(window);
        pane->setFocus(Qt::MouseFocusReason);
        QApplication::clipboard()->clear();
        QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        // The copy holds the long line whole, with LF breaks, so the row breaks the pane shows are
        // not in the copied text.
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before\n" + line + "\nafter\n");
    });
}

namespace {

// Numbered lines of 80 bytes, CR LF included, from line first on.
std::string Lines(unsigned first, unsigned count) {
    // Each line is 5 + 10 + 1 + 62 + 2 = 80 bytes: "line ", the ten-digit number, a space, the
    // phrase padded to 62, and CR LF. The 81-byte buffer leaves room for the NUL that snprintf
    // writes.
    std::string text;
    char line[81];
    for (unsigned n = first; n < first + count; ++n) {
        std::snprintf(line, sizeof line, "line %010u %-62s\r\n", n, "of the router's flood");
        text += line;
    }
    return text;
}

struct FloodCase {
    const char* name;
    std::size_t lineLength; // 0: no line break at all
    std::size_t total;
};

void PrintTo(const FloodCase& c, std::ostream* os) {
    *os << c.name;
}

class LogFloodPastCapacity : public testing::TestWithParam<FloodCase> {};

} // namespace

TEST_P(LogFloodPastCapacity, KeepsTheNewestTextUnderOneMarkerAndExitTakesWhatIsShown) {
    const FloodCase& c = GetParam();
    std::string flood;
    // In the Lines case, 3 * 4194304 / 80 rounds down to 157286 lines, or 12582880 bytes; the
    // OneLine case is 6291456 letters with no CR or LF.
    if (c.lineLength != 0)
        flood = Lines(0, static_cast<unsigned>(c.total / 80));
    else
        for (std::size_t i = 0; i < c.total; ++i)
            flood += static_cast<char>('a' + i % 26);

    CFirmwareDlg dlg;
    std::string atExit;
    RunModal(dlg, [&](QWidget* window) {
        // The line written before ClearLog must show up neither in the marker's count nor in the
        // kept text.
        dlg.AppendLine("earlier search");
        dlg.ClearLog();
        // Because 1024 is not a multiple of 80, the 1024-byte appends cut the 80-byte lines at
        // shifting places.
        for (std::size_t at = 0; at < flood.size(); at += 1024)
            dlg.AppendText(flood.substr(at, 1024).c_str());

        const std::string log = Text(window, IDC_LOG);
        EXPECT_LE(log.size(), kCapacity);
        // The trim must keep at least half the capacity, so it cannot simply empty the log.
        EXPECT_GE(log.size(), kCapacity / 2) << "more was dropped than needed";
        // The marker is the first line. In the OneLine case the flood holds no CR LF, so the first
        // one found is the marker's own.
        const std::size_t markerEnd = log.find("\r\n") + 2;
        const std::string kept = log.substr(markerEnd);
        char marker[80];
        // The count in the marker is every flood byte that was not kept, so that count plus the
        // kept length must add up to the flood's size.
        std::snprintf(marker, sizeof marker, "[Log full: %zu earlier bytes dropped]\r\n",
                      flood.size() - kept.size());
        EXPECT_EQ(log.substr(0, markerEnd), marker);
        ASSERT_LE(kept.size(), flood.size());
        EXPECT_EQ(flood.substr(flood.size() - kept.size()), kept)
            << "the newest text is not kept whole";
        if (c.lineLength != 0) {
            // In the Lines case, the kept text must begin at a whole line, never in the middle of
            // one.
            EXPECT_EQ(kept.substr(0, 5), "line ") << "the oldest text was not dropped at a line";
            EXPECT_EQ(FloodedLogOf(window)->toPlainText(), AtOnce(log).pane.toPlainText());
        }
        // The document holds no more than the text does.
        EXPECT_LE(static_cast<std::size_t>(FloodedLogOf(window)->document()->characterCount()),
                  log.size() + log.size() / kRowBytes + 1);
        atExit = log;
        Click(window, IDOK);
    });
    EXPECT_EQ(dlg.m_strLog, atExit);
}

// OneLine is 1.5 times the capacity in a single line and Lines is three times it; the lambda names
// each instance after its case.
INSTANTIATE_TEST_SUITE_P(Floods, LogFloodPastCapacity,
                         testing::Values(FloodCase{"Lines", 80, 3 * kCapacity},
                                         FloodCase{"OneLine", 0, kCapacity + kCapacity / 2}),
                         [](const testing::TestParamInfo<FloodCase>& info) {
                             return info.param.name;
                         });

TEST(LogFlood, ClearingAfterAFloodLeavesNoMarker) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // This is 1000 lines of 80 bytes, 80000 bytes per append. The loop runs while sent <=
        // 4194304, so 53 appends, 4240000 bytes in all, go past the capacity.
        const std::string lines = Lines(0, 1000);
        for (std::size_t sent = 0; sent <= kCapacity; sent += lines.size())
            dlg.AppendText(lines.c_str());
        // The first flood must have left a marker, or the clear below would prove nothing.
        ASSERT_EQ(Text(window, IDC_LOG).rfind("[Log full: ", 0), 0u);
        dlg.ClearLog();
        dlg.AppendLine("Connecting ...");
        EXPECT_EQ(Text(window, IDC_LOG), "Connecting ...\r\n");
        for (std::size_t sent = 0; sent <= kCapacity; sent += lines.size())
            dlg.AppendText(lines.c_str());
        const std::string log = Text(window, IDC_LOG);
        char marker[80];
        // The expected count is the 16 bytes of "Connecting ...\r\n" plus the 53 appends of 80000
        // bytes, minus what is kept after the marker; the first flood's bytes are not in it.
        std::snprintf(marker, sizeof marker, "[Log full: %zu earlier bytes dropped]\r\n",
                      std::string("Connecting ...\r\n").size() +
                          (kCapacity / lines.size() + 1) * lines.size() -
                          (log.size() - log.find("\r\n") - 2));
        EXPECT_EQ(log.substr(0, log.find("\r\n") + 2), marker) << "the count starts again";
    });
}
