/*
 * Writes a data window to a file as RTF, plain text or CSV, with the format picked from the last
 * three letters of the path. TExportFile collects writes in a 64 KiB buffer and passes them to a
 * FileSaver. It keeps only the first failure's error code and step. Close flushes the buffer and
 * commits the saver, while Abandon drops the saver and the buffer. ExportDataWindow must call
 * Assign, then the form's Exportuj, then Close. The base Exportuj opens the file through Rewrite
 * and writes only a title heading. The RTF helpers escape text and build the document head from
 * the print font.
 */
#include "frame/windows/data_form.h"

#include "datastore/kamenici.h"
#include "datastore/system_reasons.h"
#include "datastore/text_table.h"
#include "frame/report_hook.h"
#include "frame/windows/data_form_private.h"
#include "platform/ascii.h"
#include "platform/cp1250.h"

using data_form_detail::AssertMainThread;
using data_form_detail::IsLive;

// Shared by ExportDataWindow, which assigns and closes it, and by Exportuj, which opens it and
// writes to it.
TExportFile ExportFile;
// Set by ExportDataWindow before Exportuj runs, and Exportuj switches on it.
uint16_t ExportFormat = ExportFormatCode::Rtf;

namespace {
// 65536 bytes: the buffer is flushed before it would grow past this size.
constexpr size_t kExportBufferSize = 1 << 16;
}

// Drops any saver left over from an earlier export, so WasOpened stays false until Rewrite runs.
void TExportFile::Assign(std::string path)
{
    Abandon();
    path_ = std::move(path);
    opened_ = false;
    failed_ = false;
    errorCode_ = 0;
    failedStep_ = FileSaver::Step::None;
}

// Sets opened_ even when the saver fails. ExportDataWindow then still calls Close, which returns
// false and lets the failure be reported.
bool TExportFile::Rewrite()
{
    Abandon();
    opened_ = true;
    failed_ = false;
    errorCode_ = 0;
    failedStep_ = FileSaver::Step::None;
    // Uses the file operations in ops_ when they are set, otherwise the real file system.
    saver_ = std::make_unique<FileSaver>(path_, ops_ != nullptr ? *ops_ : RealFileSystem());
    buffer_.clear();
    buffer_.reserve(kExportBufferSize);
    if (saver_->HasError()) {
        NoteFailure();
        saver_.reset();
        return false;
    }
    return true;
}

// Only the first failure is recorded, so a later failing call cannot overwrite its error code and
// step.
void TExportFile::NoteFailure()
{
    if (failed_ || !saver_)
        return;
    failed_ = true;
    errorCode_ = saver_->ErrorCode();
    failedStep_ = saver_->FailedStep();
}

void TExportFile::Flush()
{
    if (!saver_ || buffer_.empty())
        return;
    if (!saver_->Write(buffer_))
        NoteFailure();
    buffer_.clear();
}

bool TExportFile::Write(std::string_view bytes)
{
    if (!saver_ || failed_)
        return false;
    // For example, with 60000 bytes buffered, a 10000-byte write gives 70000 > 65536. The buffer
    // is flushed and the 10000 bytes start a new buffer. A write of 65536 bytes or more goes
    // straight to the saver after the flush.
    if (buffer_.size() + bytes.size() > kExportBufferSize) {
        Flush();
        if (failed_)
            return false;
        if (bytes.size() >= kExportBufferSize) {
            if (!saver_->Write(bytes)) {
                NoteFailure();
                return false;
            }
            return true;
        }
    }
    buffer_.append(bytes);
    return true;
}

bool TExportFile::Close()
{
    // With no saver, the result reflects the earlier state: false if Rewrite never ran or failed,
    // and the previous result if Close was already called.
    if (!saver_)
        return opened_ && !failed_;
    Flush();
    // Commit is skipped once a write has failed, so a partly written file is never committed.
    if (!failed_ && !saver_->Commit())
        NoteFailure();
    saver_.reset(); // an uncommitted temporary file goes with it
    buffer_.clear();
    return !failed_;
}

void TExportFile::Abandon()
{
    saver_.reset();
    buffer_.clear();
}

// Compares the last three characters case-insensitively and does not look for a dot. "A.CSV" gives
// Csv, "data.xtxt" gives Text, and a path shorter than three characters gives Rtf.
uint16_t ExportFormatOfPath(std::string_view path)
{
    if (path.size() < 3)
        return ExportFormatCode::Rtf;
    const std::string last = AsciiLower(path.substr(path.size() - 3));
    if (last == "txt")
        return ExportFormatCode::Text;
    if (last == "csv")
        return ExportFormatCode::Csv;
    return ExportFormatCode::Rtf;
}

void TDataForm::Exportuj()
{
    // If the file cannot be opened, nothing is written; Rewrite has already recorded the failure.
    if (!ExportFile.Rewrite())
        return;
    const std::string title = KamToWin(Title + Subtitle);
    switch (ExportFormat) {
    case ExportFormatCode::Text: ExportFile.Write(title + "\r\n\r\n"); break;
    // CSV output gets no heading line.
    case ExportFormatCode::Csv: break;
    default: {
        const ConfigFont font = Config().Read([](const ConfigValues& v) { return v.PrintFont; });
        std::string head = RtfHead(font);
        head += "{\\*\\Exported from KALVO}";
        head += "{\\b ";
        AppendRtfEscaped(head, title);
        head += " \\par}\\pard\r\n";
        ExportFile.Write(head);
        break;
    }
    }
}

bool ExportDataWindow(TDataForm* form, const std::string& path)
{
    AssertMainThread("ExportDataWindow");
    if (form == nullptr)
        return false;
    ExportFormat = ExportFormatOfPath(path);
    ExportFile.Assign(path);
    // On an exception the saver and buffer are dropped before rethrowing, so no half-written
    // export is left open.
    try {
        form->Exportuj();
    } catch (...) {
        ExportFile.Abandon();
        throw;
    }
    // False without a message when Exportuj never called Rewrite.
    if (!ExportFile.WasOpened())
        return false;
    if (ExportFile.Close())
        return true;
    // The message is the stored text followed by the path, plus the system reason when the saver
    // gave a non-zero code.
    std::string text = LookupText(UiTexts, "Chyby", "FileSave");
    text += KamOfUtf8(path);
    if (ExportFile.ErrorCode() != 0)
        text += " (" + SystemReasonText(ExportFile.ErrorCode()) + ")";
    ReportError(text);
    return false;
}

bool ExportActiveWindow(const std::string& path)
{
    // Returns false with no export when there is no live active data form.
    TDataForm* active = ActiveDataForm();
    if (!IsLive(active))
        return false;
    return ExportDataWindow(active, path);
}

// --------------------------------------------------------------------- RTF

void AppendRtfEscaped(std::string& out, std::string_view text)
{
    // Backslash and braces get a backslash in front. Control bytes and bytes of 128 or more become
    // \' plus two lowercase hex digits, so byte 0xE9 becomes \'e9 and a newline becomes \'0a.
    static const char kHex[] = "0123456789abcdef";
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '{' || ch == '}') {
            out += '\\';
            out += ch;
        } else if (b < 32 || b >= 128) {
            out += "\\'";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += ch;
        }
    }
}

std::string RtfEscape(std::string_view text)
{
    std::string out;
    // Reserves an eighth extra for escapes; longer output simply grows the string.
    out.reserve(text.size() + text.size() / 8);
    AppendRtfEscaped(out, text);
    return out;
}

std::string RtfHead(const ConfigFont& font)
{
    std::string head = "{\\rtf1\\ansi\\ansicpg1250 \\deff0{\\fonttbl {\\f0\\fnil\\fcharset238 ";
    AppendRtfEscaped(head, font.name);
    head += ";}}\\fs";
    // RTF counts font sizes in half-points, so a 10-point print font gives \fs20.
    head += std::to_string(2 * font.size);
    head += "\r\n";
    return head;
}
