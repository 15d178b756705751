/*
 * Shared core of both mains. RunArguments parses the command line, and RunParsed handles it in
 * order: an unknown option, help, version and a missing file each end the run. Otherwise it
 * gathers the batch and either previews it (--detect) or converts it through a ConsoleView, with a
 * summary when several files are named. Every normal path ends in OutputStatus, so a failed flush
 * of standard output turns success into a file failure. A std::bad_alloc escaping anywhere is
 * caught at the top and told to each file not yet told.
 */
#include "cli/run.h"

#include <new>
#include <ostream>
#include <string_view>

#include "batch/memory_reserve.h"
#include "cli/arguments.h"
#include "cli/console_view.h"
#include "cli/detection_report.h"
#include "cli/status_line.h"
#include "engine/code_pages.h"

namespace cli {
namespace {

using engine::operator""_w1251;

constexpr std::string_view ProgramName = "ulvar-convert";

// Message texts are kept in Windows-1251 through the _w1251 literal and turned into UTF-8 by Utf8
// only when printed.
constexpr std::string_view UnknownOption = ": неизвестный параметр «"_w1251;
constexpr std::string_view UnknownOptionEnd = "»"_w1251;
constexpr std::string_view NoFile = ": не указан ни один файл"_w1251;
constexpr std::string_view SeeHelp = "Справка: ulvar-convert --help"_w1251;
constexpr std::string_view OutputFailed = ": не удалось записать результаты в стандартный вывод"_w1251;

constexpr std::string_view HelpText =
    "Использование: ulvar-convert [--detect] ФАЙЛ...\n"
    "Переводит русские текстовые файлы (UTF-8, UTF-16, CP866, Windows-1251) в одну\n"
    "строку текста Windows-1251 и пишет её рядом с каждым файлом под именем\n"
    "<имя>_converted.<расширение>. Ничего не перезаписывает.\n"
    "\n"
    "ФАЙЛ может быть и папкой: тогда берутся её файлы с расширением .txt (в любом\n"
    "регистре) и такие же файлы всех её подпапок, папка за папкой, по порядку имён;\n"
    "скрытые файлы и папки и ссылки на папки пропускаются. Файл, имя которого —\n"
    "имя результата другого файла из того же списка (отчёт_converted.txt рядом\n"
    "с отчёт.txt), считается результатом прежнего запуска и пропускается.\n"
    "Когда файлов несколько, в конце на стандартный вывод ошибок выводится итог:\n"
    "сколько файлов конвертировано, сколько нет и почему. Ctrl+C прерывает работу;\n"
    "уже записанные результаты остаются целыми, недописанных не остаётся.\n"
    "\n"
    "  --detect       ничего не писать, только сказать, как будет прочитан каждый\n"
    "                 файл или почему он не будет преобразован: ФАЙЛ<TAB>РЕЗУЛЬТАТ\n"
    "  -h, --help     показать эту справку\n"
    "  -V, --version  показать версию\n"
    "  --             дальше только имена файлов\n"
    "\n"
    "Сообщения выводятся в UTF-8; в окно консоли Windows — как текст Юникода.\n"
    "\n"
    "Код выхода: 0, когда обработаны все файлы; 1, когда хотя бы один нет или\n"
    "в папках не нашлось ни одного файла; 2 при ошибке в командной строке.\n"_w1251;

std::string Utf8(std::string_view target) { return engine::TargetToUtf8(target); }

// Prints the given line, then the pointer to --help, on `err`, and always gives ExitUsageError.
int UsageError(std::ostream& err, const std::string& line) {
  err << line << '\n' << Utf8(SeeHelp) << '\n';
  return ExitUsageError;
}

// Results that never reached their reader are no success.
int OutputStatus(std::ostream& out, std::ostream& err, int status) {
  // A stream that failed earlier, for example on a closed pipe, still tests false after flush, so
  // any lost write of the run is caught here, not only one in this flush.
  if (out.flush()) return status;
  err << ProgramName << Utf8(OutputFailed) << '\n' << std::flush;
  return ExitFileFailed;
}

// `files` is filled here, and outlives the run, for whatever runs out of
// memory in it.
int RunParsed(const Arguments& arguments, batch::BatchFiles& files, std::ostream& out, std::ostream& err,
              const Terminal& terminal, const ConvertRoutine& convert, const BatchLimits& limits) {
  // Checked before --help and --version, so a command line with a mistyped option never exits with
  // success.
  if (!arguments.unknownOption.empty())
    return UsageError(err, std::string(ProgramName) + Utf8(UnknownOption) + arguments.unknownOption +
                                 Utf8(UnknownOptionEnd));
  if (arguments.showHelp) {
    out << Utf8(HelpText);
    return OutputStatus(out, err, ExitSuccess);
  }
  if (arguments.showVersion) {
    out << ProgramName << ' ' << ULVAR_VERSION << '\n';
    return OutputStatus(out, err, ExitSuccess);
  }
  // Checked after help and version, so those work with no file named.
  if (arguments.files.empty()) return UsageError(err, std::string(ProgramName) + Utf8(NoFile));

  files = batch::GatherBatchFiles(arguments.files);
  const bool several = batch::NamesEachFile(files);
  // The status line is drawn only when standard error is a terminal and there is more than one
  // file.
  StatusLine status(err, terminal.columns, terminal.errIsTerminal && files.files.size() > 1);
  bool allDone = false;
  if (arguments.detectOnly) {
    allDone = ReportDetections(files, out, err, status);
    // Folders that gave nothing: said as a conversion says it.
    if (files.files.empty()) PrintSummary(err, batch::BatchSummary());
  } else {
    ConsoleView view(out, err, status, several);
    const batch::BatchSummary summary = batch::ConvertBatch(files, view, convert, limits);
    status.Clear();
    // Only a run that labels its lines (several files) gets the closing counts.
    if (several) PrintSummary(err, summary);
    // Folders that gave nothing to convert did not do what was asked.
    allDone = summary.AllDone() && summary.Total() > 0;
  }
  return OutputStatus(out, err, allDone ? ExitSuccess : ExitFileFailed);
}

// Forgets the run's untold files as the run ends, whichever way: the list
// they lie in ends with it.
class UntoldFilesScope {
 public:
  UntoldFilesScope() = default;
  UntoldFilesScope(const UntoldFilesScope&) = delete;
  UntoldFilesScope& operator=(const UntoldFilesScope&) = delete;
  // The empty span clears the registration, so nothing later refers to the BatchFiles being
  // destroyed.
  ~UntoldFilesScope() { batch::SetUntoldFiles({}, false); }
};

template <typename Args>
int RunArguments(const Args& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
                 const ConvertRoutine& convert, const BatchLimits& limits) {
  // Out here, so that the files outlive whatever runs out of memory.
  Arguments arguments;
  batch::BatchFiles files;
  // Declared after `files`, so it is destroyed first and unregisters before that list goes away.
  const UntoldFilesScope untold;
  try {
    // Parsing can throw std::bad_alloc too; it is handled below like a failure during the run.
    arguments = ParseArguments(args);
    return RunParsed(arguments, files, out, err, terminal, convert, limits);
  } catch (const std::bad_alloc&) {
    // Each file whose outcome was not printed yet is told that memory ran
    // out, or the program is, when none was.
    batch::TellUntoldFiles([](void* stream, std::string_view text) { *static_cast<std::ostream*>(stream) << text; }, &err);
    err << std::flush;
    // Always a file failure, whatever the interrupted run would have given.
    return ExitFileFailed;
  }
}

}  // namespace

// Overload for arguments that carry fromWildcard; both overloads share RunArguments.
int Run(const std::vector<Argument>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
        const ConvertRoutine& convert, const BatchLimits& limits) {
  return RunArguments(args, out, err, terminal, convert, limits);
}

// Overload for plain string arguments, as main.cpp passes them.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
        const ConvertRoutine& convert, const BatchLimits& limits) {
  return RunArguments(args, out, err, terminal, convert, limits);
}

}  // namespace cli
