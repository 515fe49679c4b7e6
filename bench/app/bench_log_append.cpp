// The log box: one appended line at 1,000 and at 100,000 lines (target: the
// second within 2x of the first), and the 14,329-character line of a
// 2047-byte read. Each figure includes the layout and repaint the append
// causes. Runs offscreen unless QT_QPA_PLATFORM names another platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "actions.h"
#include "command_set.h"
#include "form.h"
#include "hid_memory.h"

namespace {

// The shown window, made in main and gone before the application object.
TForm1* window = nullptr;

TForm1& Window() { return *window; }

void FillLog(TForm1& form, int lines) {
  form.Memo1->clear();
  for (int i = 0; i < lines; ++i)
    form.AppendLogLine(i % 2 == 0 ? "3 DEVICES FOUND:" : "[0x40] [0x90] [0xA0] ");
  QApplication::processEvents();
}

// Takes the line just appended off again, so every append meets the same log.
void RemoveLastLine(TForm1& form) {
  QTextDocument* document = form.Memo1->document();
  QTextCursor cursor(document);
  cursor.setPosition(document->lastBlock().previous().position());
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  QApplication::processEvents();
}

void TimeAppend(benchmark::State& state, int lines, const std::string& line) {
  TForm1& form = Window();
  FillLog(form, lines);
  for (auto _ : state) {
    form.AppendLogLine(line);
    QApplication::processEvents();
    state.PauseTiming();
    RemoveLastLine(form);
    state.ResumeTiming();
  }
  state.counters["lines"] = form.Memo1->document()->blockCount() - 1;
}

void BM_AppendLine(benchmark::State& state) {
  TimeAppend(state, static_cast<int>(state.range(0)), "10 BYTES READ:");
}
BENCHMARK(BM_AppendLine)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_AppendReadLine2047(benchmark::State& state) {
  TDataArray reply(ReadReplyCapacity(MaxDataCount));
  for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i);
  const std::string line = ByteListLine(reply, 6, MaxDataCount);
  state.counters["chars"] = static_cast<double>(line.size());
  TimeAppend(state, static_cast<int>(state.range(0)), line);
}
BENCHMARK(BM_AppendReadLine2047)->Arg(1'000)->Unit(benchmark::kMicrosecond);

// Keeps the figures to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  MemoryHid hid;
  auto form = std::make_unique<TForm1>(hid);
  form->show();
  QApplication::processEvents();
  window = form.get();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double small = reporter.times["BM_AppendLine/1000"];
  const double large = reporter.times["BM_AppendLine/100000"];
  if (small > 0 && large > 0)
    std::printf("append at 100,000 lines / at 1,000 lines: %.2fx (target within 2x)\n",
                large / small);
  benchmark::Shutdown();
  window = nullptr;
  return 0;
}
