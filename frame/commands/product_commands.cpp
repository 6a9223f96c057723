/*
 * Commands that show a drug or product record outside its data window. These are record and notes
 * viewers tied to a master window, a product's PDF in the data folder, its web page, and external
 * documents opened by programs named in the configuration items. A viewer comes from a factory and
 * gets its link kind, link value, master and kind code. It is then loaded with ResetData under a
 * DataFormRef guard, because loading can close it, and only afterwards has its dependence set and
 * is placed. Drug codes are read from table "kl" by record number through the shared DbStatus.
 */
#include "frame/commands/product_commands.h"

#include <QDir>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/service_hooks.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "frame/commands/command_services.h"
#include "frame/commands/document_kinds.h"
#include "frame/commands/kind_code.h"
#include "frame/commands/viewer_windows.h"
#include "frame/config/config_file.h"
#include "frame/hooks.h"
#include "frame/message_box.h"
#include "frame/start/ipc.h"
#include "frame/start/web_check.h"
#include "frame/windows/data_form.h"
#include "frame/windows/icon_holder.h"
#include "platform/ascii.h"
#include "platform/fs.h"
#include "platform/gui/shell.h"

namespace {

// Resolves the name inside DataDir() first.
bool DataFilePresent(const std::string& name)
{
    return FileExists(ResolveInFolder(DataDir(), name));
}

// The drug record a window offers: its link of kind 6, the offered ones
// first.
int32_t OfferedDrugRecord(const TDataForm* w)
{
    // Link slots are tried from 2 down to 0; the first Drug link with a positive record wins, and
    // 0 means none.
    if (w == nullptr)
        return 0;
    for (int i : {2, 1, 0})
        if (w->LinkKinds[static_cast<size_t>(i)] == LinkKind::Drug &&
            w->LinkValues[static_cast<size_t>(i)] > 0)
            return w->LinkValues[static_cast<size_t>(i)];
    return 0;
}

void ShowNoBrowser(const std::string& suffix)
{
    ShowError(ProgramText("Chyby", "NoBrowser") + suffix);
}

} // namespace

// One TIkona is made on the first call and kept for every later call.
QPixmap IkonaImage(const char* name)
{
    static std::unique_ptr<TIkona> holder;
    if (!holder)
        holder = std::make_unique<TIkona>();
    return holder->Image(name);
}

// Returns an empty code when the table or the record cannot be read.
std::string DrugCodeOfRecord(int32_t record)
{
    TDbTable t;
    // Cleared first, so a status left by earlier work does not stop the open.
    DbStatus = 0;
    OpenTable(t, TFileId("kl"), TFileId(), 0);
    std::string code;
    if (DbStatus == 0) {
        std::string buf;
        ReadRecord(t.dat, record, buf);
        if (DbStatus == 0)
            code = std::string(FieldBytes(buf, kDrugCode));
    }
    // Made on both paths with empty file ids. DbStatus is cleared after it, so neither a failed
    // read nor this call leaves a status for the caller.
    OpenTable(t, TFileId(), TFileId(), 0);
    DbStatus = 0;
    return code;
}

// --- Record viewers ---------------------------------------------------------------

void OpenRecordViewer(uint16_t code, bool fromMainWindow, uint16_t extra)
{
    // Counted before the kind lookup, so unknown codes are counted too.
    StatCount(code);
    const DocumentKindRow* kind = DocumentKindOfCommand(code);
    if (kind == nullptr)
        return;
    const LinkKind linkKind = kind->link;
    TDataForm* main = MainDataForm();
    TDataForm* master = nullptr;
    int32_t value = 0;
    // Stays 1 for the main-window path, where Dependent still ends false because fromMainWindow is
    // checked as well.
    int32_t result = 1;
    if (fromMainWindow) {
        master = main;
        value = main != nullptr ? main->LinkValues[0] : 0;
    } else {
        // A viewer that already follows the master is reset below rather
        // than opened: it is asked for the paragraph a new one would show.
        TDataForm* open = nullptr;
        // With a paragraph given and a viewer already following the master, that viewer is
        // switched to the paragraph before FindDataWindow may just bring it to the front.
        if (extra != 0 && FindMasterWindow(code, linkKind, open) == 0 && open != nullptr)
            if (auto* viewer = dynamic_cast<RecordViewerWindow*>(open))
                viewer->SetDocument(kind->letter, extra);
        // 0 means a viewer already shows this record and is raised, a negative result means stop,
        // and any positive result opens a new viewer.
        result = FindDataWindow(code, linkKind, value, master);
        if (result == 0) {
            if (master != nullptr)
                master->BringToFront();
            return;
        }
        if (result < 0)
            return;
    }
    if (value < 1)
        return;
    // Photo kinds need only a connection; other kinds check their ".dat" file only when the kind
    // asks for it.
    if (kind->IsPhoto()) {
        if (IsOnline() == 0) {
            ShowError(ProgramText("Chyby", "NoWeb"));
            return;
        }
    } else if (kind->openerChecksFile && !DataFilePresent(std::string(kind->documentFile) + ".dat")) {
        ShowError(ProgramText("Chyby", "NoData"));
        return;
    }
    RecordViewerWindow* viewer = MakeRecordViewer();
    if (viewer == nullptr) {
        AppendRunLog("TProhlizecN: nothing registered (" + KindLetters(code) + ")\r\n");
        return;
    }
    TDataForm& f = viewer->Form();
    // The master's search words are copied only from a data window other than the main one,
    // converted to the viewer's code page.
    if (master != nullptr && master != main) {
        std::array<std::string, 5> words = ListSearchWords(master);
        for (std::string& w : words)
            w = KamToWin(w);
        viewer->SetSearchWords(words);
    }
    f.LinkKinds = {linkKind, LinkKind::None, LinkKind::None};
    f.LinkValues[0] = value;
    viewer->SetDocument(kind->letter, extra);
    // Dependent is true while the viewer loads and is decided only afterwards.
    f.Master = master;
    f.Dependent = true;
    f.Kind = code;
    if (f.Widget())
        f.Widget()->setWindowIcon(QIcon(IkonaImage(std::string(kind->icon).c_str())));
    viewer->SetupViewer("Prohlizec." + std::string(kind->titleKey));
    // Loading may show a box, and the window may be closed under it.
    const DataFormRef opened(&f);
    f.ResetData(value);
    if (!opened)
        return;
    // Dependent only when opened from a data window and FindDataWindow returned exactly 1, so a
    // result of 2 opens an independent viewer.
    f.Dependent = !fromMainWindow && result == 1;
    viewer->SetSlaveButton(f.Dependent);
    f.PlaceAndShow(master == main);
}

void OpenNotesViewer(uint16_t code)
{
    TDataForm* master = nullptr;
    int32_t value = 0;
    // Unlike OpenRecordViewer, this makes no kind lookup and no count, and is always tied to a
    // drug link.
    const int32_t result = FindDataWindow(code, LinkKind::Drug, value, master);
    if (result == 0) {
        if (master != nullptr)
            master->BringToFront();
        return;
    }
    if (result < 0 || value < 1)
        return;
    NotesViewerWindow* viewer = MakeNotesViewer();
    if (viewer == nullptr) {
        AppendRunLog("TProhlizec: nothing registered (" + KindLetters(code) + ")\r\n");
        return;
    }
    TDataForm& f = viewer->Form();
    f.LinkKinds = {LinkKind::Drug, LinkKind::None, LinkKind::None};
    f.LinkValues[0] = value;
    viewer->SetDocumentLetter('N');
    f.Master = master;
    f.Dependent = true;
    f.Kind = code;
    if (f.Widget())
        f.Widget()->setWindowIcon(QIcon(IkonaImage("ILPoz")));
    viewer->SetTitle(ProgramText("Prohlizec", "Pozn"));
    const DataFormRef opened(&f);
    f.ResetData(value);
    if (!opened)
        return;
    // After loading, dependent exactly when FindDataWindow returned 1.
    f.Dependent = result == 1;
    viewer->SetSlaveButton(f.Dependent);
    f.PlaceAndShow(master == MainDataForm());
}

// --- Documents and pages ------------------------------------------------------------

void OpenProductPdf(uint16_t code)
{
    // The third kind letter selects the PDF family, and the search takes files beginning with it.
    const char letter = KindLetters(code)[2];
    const QString pattern = QString(QLatin1Char(letter)) + QStringLiteral("*.PDF");
    // Case ignored, the first by name.
    QStringList names;
    // Sorted by name ignoring case, so the first match is the same whatever the letter case on
    // disk; the pattern serves only the message.
    for (const QString& n :
         QDir(QString::fromStdString(DataDir())).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (n.startsWith(QLatin1Char(letter), Qt::CaseInsensitive) &&
            n.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            names << n;
    if (names.isEmpty()) {
        MessageRequest m;
        m.icon = MessageIcon::Warning;
        m.buttons = MessageButtons::Ok;
        m.caption = QString::fromLatin1(kProgramCaption);
        m.text = KamToQString(ProgramText("Chyby", "FileNo")) + QString::fromStdString(DataDir()) + pattern;
        CurrentMessageSink().Show(m);
        return;
    }
    // DataDir() is joined to the name with no separator added.
    const std::string path = DataDir() + names.first().toStdString();
    const int r = ShellOpen(path, {}, false);
    if (r <= 32) {
        MessageRequest m;
        m.icon = MessageIcon::Error;
        m.buttons = MessageButtons::Ok;
        m.caption = QStringLiteral("Error");
        m.text = QStringLiteral("Unable to start external program: error") + QString::number(r);
        CurrentMessageSink().Show(m);
    }
}

void OpenProductWebPage(const std::string& productCode, const std::string& extra)
{
    std::string code = productCode;
    // Without a code, the drug record offered by the active window is used; when there is no
    // record or no code, nothing is shown.
    if (code.empty()) {
        const int32_t record = OfferedDrugRecord(ActiveDataForm());
        if (record <= 0)
            return;
        code = DrugCodeOfRecord(record);
        if (code.empty())
            return;
    }
    std::string address;
    if (GetTextEntry(UiTexts, "WGra", "web1", address) == 0 || address.empty()) {
        ShowNoBrowser("");
        return;
    }
    // The address and code are in the program's code page and are converted once, as a whole, to
    // UTF-8.
    OpenAddressReported(KamToQString(address + code + extra).toStdString());
}

std::string ExternalDocumentName(const std::string& fileName, char textKind)
{
    // Cut to 85 characters. A '9' in the ninth place makes the default kinds ".kox"; e.g.
    // "ABCDEFGH9" with kind 'X' gives "ABCDEFGH9.kox", and with 'S' gives ".spx".
    std::string name = fileName.substr(0, std::min<size_t>(fileName.size(), 85));
    const bool nine = name.size() >= 9 && name[8] == '9';
    switch (textKind) {
    case 'R':
    case 'r': return name + ".kox";
    case 'S': return name + ".spx";
    case 'L': return name + ".lex";
    case 'E':
    case 'e': return name + ".ang";
    default: return name + (nine ? ".kox" : ".dat");
    }
}

std::string ExternalDocumentEntry(const std::string& extension)
{
    const ConfigValues cfg = Config().Snapshot();
    // Searched lowercased but cut from the unlowered text, so the value keeps its case. This
    // relies on AsciiLower keeping the length so positions match, and each item must follow a '|'.
    const std::string items = AsciiLower(cfg.chirItems + cfg.jipkaItems);
    std::string bare = extension;
    if (!bare.empty() && bare[0] == '.')
        bare.erase(0, 1);
    const std::string all = cfg.chirItems + cfg.jipkaItems;
    // The key with a dot is tried before the bare one; e.g. "|.kox=docs prog|" answers ".KOX" with
    // "docs prog".
    for (const std::string& key : {"." + bare, bare}) {
        const std::string needle = "|" + AsciiLower(key) + "=";
        const size_t p = items.find(needle);
        if (p == std::string::npos)
            continue;
        const size_t start = p + needle.size();
        const size_t end = all.find('|', start);
        return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return {};
}

namespace {

// Blank-separated fields; a double-quoted field may hold blanks.
std::vector<std::string> SplitFields(const std::string& text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        std::string field;
        if (text[i] == '"') {
            // An unclosed quote takes the rest of the text; quotes inside an unquoted field stay
            // in it.
            const size_t end = text.find('"', i + 1);
            field = text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? text.size() : end + 1;
        } else {
            const size_t end = text.find(' ', i);
            field = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? text.size() : end;
        }
        out.push_back(field);
    }
    return out;
}

} // namespace

void OpenExternalDocument(const std::string& documentName)
{
    const size_t dot = documentName.find('.');
    if (dot == std::string::npos)
        return;
    // The key keeps the '9' mark, so "ABC.kox9" is looked up as ".kox9".
    const std::string extension = documentName.substr(dot, 9);
    const std::string entry = ExternalDocumentEntry(extension);
    const std::vector<std::string> fields = SplitFields(entry);
    // Fields after the second are ignored.
    if (fields.size() < 2)
        return;
    const std::string folder = WithTrailingSlash(fields[0]);
    const std::string& program = fields[1];
    // The file without the program's own "9" mark of the extension.
    std::string file = documentName;
    // Drops the '9' only when more than three characters follow the dot, so "ABC.kox9" becomes
    // "ABC.kox".
    if (file.size() > dot + 4 && file.back() == '9')
        file.pop_back();
    // Tried in order: the folder itself, then a subfolder named by the first letter, then one
    // named by the first two letters.
    std::vector<std::string> candidates = {folder + file};
    if (file.size() >= 1)
        candidates.push_back(folder + file.substr(0, 1) + "/" + file);
    if (file.size() >= 2)
        candidates.push_back(folder + file.substr(0, 2) + "/" + file);
    QStringList arguments;
    for (const std::string& c : candidates) {
        const std::string path = ResolvePath(c);
        if (FileExists(path)) {
            arguments << QString::fromStdString(path);
            break;
        }
    }
    // When no candidate exists, the program is still started, with no arguments.
    CurrentShell().StartDetached(QString::fromStdString(program), arguments);
}
