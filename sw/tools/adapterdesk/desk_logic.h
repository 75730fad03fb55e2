// The desktop tool's window-free logic: texts taken from the library's
// records, the library's exports as one operation table, the start-up scans,
// the board model behind the tree with its item data and the selection, the
// rules of the Information, Diagnostics and Flash Update pages, the restart
// request's steps and where the restart prompt goes. Plain C++ that builds
// everywhere and is unit-tested natively; the window classes only move its
// results into controls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace desk {

class SystemDeviceQueries;

// ---- Texts and record fields ------------------------------------------------

inline constexpr const wchar_t* kNotAvailable = L"N/A";
inline constexpr const wchar_t* kNullText = L"NULL";

// The library's texts are bytes, the windows' texts wide: one character per
// byte, as the records hold them.
std::wstring WidenBytes(const std::string& text);
// Characters above 0xFF become '?'.
std::string NarrowBytes(const std::wstring& text);

// Bytes up to the first zero byte, at most `width` of them, each byte
// taken as one character. Reads nothing past the span.
std::wstring TextField(std::span<const std::uint8_t> record, std::size_t offset, std::size_t width);

// Unsigned little-endian 32-bit field; 0 when it does not lie in the span.
std::uint32_t U32Field(std::span<const std::uint8_t> record, std::size_t offset);

// Leading and trailing white space removed.
std::wstring Trim(const std::wstring& text);

// True when both texts, trimmed, are equal (exact, case-sensitive).
bool SameTrimmed(const std::wstring& a, const std::wstring& b);

// "N/A" for an empty text or "NULL", else the text itself.
std::wstring OrNotAvailable(const std::wstring& text);

// ---- Labels of the records the scans read ------------------------------------

inline constexpr std::size_t kAdapterInfoBufferSize = 1024;
inline constexpr std::size_t kBoardInfoBufferSize = 2048;     // caInfo
inline constexpr std::size_t kBoardSummaryBufferSize = 1024;  // caCorvelInfo
inline constexpr const char* kBoardPrefix = "Board#";

// Port label (sFriendlyName): offset 8 of the adapter-information record,
// at most 255 characters.
std::string PortLabelFromAdapterInfo(const std::uint8_t* buffer, std::size_t size);
// Board serial number: offset 0 of the board summary record, at most 32.
std::string SerialFromBoardSummary(const std::uint8_t* buffer, std::size_t size);
// "Board#" followed by the serial number.
std::string BoardLabel(const std::string& serial);

// ---- The library's exports ------------------------------------------------------

// What an export call gives: its result, or nullopt when the library or the
// export could not be had and nothing was called.
using ExportResult = std::optional<std::int32_t>;

// The exports the desktop tool calls, one operation each, named as
// exported. Every operation gets `context`: which loaded library to call
// (the Win32 binding looks the export up by name at every call) or the
// state of a test's stand-in. A failure raised while a call and the
// processing of its result run is thrown as a std::exception.
struct LibraryExports {
    void* context;
    ExportResult (*GetAdapterInfo)(void* context, std::int32_t index, void* adapterInfo);
    ExportResult (*GetBoardInfo)(void* context, std::int32_t index, void* caInfo, void* caCorvelInfo);
    ExportResult (*GetPortNumber)(void* context, std::int32_t index);
    ExportResult (*GetBoardFirmwareVersion)(void* context, std::int32_t index, void* version);
    ExportResult (*GetBoardBiosVersion)(void* context, std::int32_t index, void* version);
    ExportResult (*GetLinkStatus)(void* context, std::int32_t index);
    ExportResult (*GetMacAddr)(void* context, std::int32_t index, char* macText);
    ExportResult (*GetDiagnosticsInfo)(void* context, std::int32_t index, void* diagInfo);
    ExportResult (*RunDiagTests)(void* context, std::int32_t index, std::uint32_t testFlags);
    ExportResult (*GetFirmwareFileVersion)(void* context, const char* directory, std::int32_t* version);
    ExportResult (*UpdateFlash)(void* context, std::int32_t index, const char* directory);
    ExportResult (*RestoreBackupFlash)(void* context, std::int32_t index, const char* backupPath);
    ExportResult (*GetFlashProgressInfo)(void* context, void* progress);
};

// The message boxes the logic asks for when a library call fails; every
// operation gets `context` (the owner window, or a test's recorder).
struct FailureMessages {
    void* context;
    // "Error in Loading adapterlib.dll", then "error" and the description.
    void (*BindingFailure)(void* context, const char* description);
    // "Error in Loading adapterlib.dll", then the description alone.
    void (*FillFailure)(void* context, const char* description);
};

// ---- Start-up scans: adapter table and found list --------------------------------

constexpr int kMaxAdapters = 16;
constexpr std::int32_t kNoAdapter = -1;

struct AdapterEntry {
    std::int32_t portNumber = -1;  // -1: unknown
    std::string portLabel;         // empty: unknown
};
using AdapterTable = std::array<AdapterEntry, kMaxAdapters>;

struct FoundEntry {
    std::string boardLabel;
    std::string portLabel;
    // The index the scan found the adapter at: the library's adapter index
    // for this port (its device number), which every later call passes.
    std::int32_t scanIndex = kNoAdapter;
};

struct FoundList {
    std::array<FoundEntry, kMaxAdapters> entries{};
    int count = 0;  // N: adapters found by the scan
};

// Per-index labels as the scan leaves them: board label "Board#<serial>"
// for a found index (its index in decimal otherwise), port label non-empty
// for a found index.
struct ScanLabels {
    std::array<std::string, kMaxAdapters> boardLabels{};
    std::array<std::string, kMaxAdapters> portLabels{};
};

// Keeps, in index order, every index whose board label begins with
// "Board#" or whose port label is not empty, with the index it was found at.
FoundList CompactFound(const ScanLabels& labels, int foundCount);

// True as soon as one index in 0..15 gives a non-empty port label. A
// failure caught at an index is reported as a binding failure.
bool PresenceCheck(const LibraryExports& exports, const FailureMessages& messages);

struct ScanResult {
    AdapterTable table{};
    FoundList found{};  // found.count == 0: no adapter found
};

// The start-up adapter scan over indices 0..15; a failure caught at an
// index is reported and leaves that index as not found.
ScanResult AdapterScan(const LibraryExports& exports, const FailureMessages& messages);

// ---- Board model behind the tree ---------------------------------------------------

constexpr int kBoardSlots = 4;
constexpr int kPortsPerBoard = 4;

struct PortSlot {
    bool used = false;
    std::string label;
    std::int32_t adapterIndex = kNoAdapter;
};

struct BoardSlot {
    bool used = false;
    std::string label;
    std::array<PortSlot, kPortsPerBoard> ports{};
};

// One port handed to AddBoard: its label and adapter index.
struct PortSpec {
    std::string label;
    std::int32_t adapterIndex = kNoAdapter;
};

// Four board slots of up to four ports each, filled in order from slot 0.
class BoardModel {
public:
    // Every slot unused with an empty label; every port unused, empty, -1.
    void Empty();
    // Puts the board into the first unused slot. Returns false when all
    // four slots are taken (the board is dropped). Ports beyond four are
    // ignored.
    bool AddBoard(const std::string& label, const std::vector<PortSpec>& ports);
    const std::array<BoardSlot, kBoardSlots>& Slots() const { return slots_; }

private:
    std::array<BoardSlot, kBoardSlots> slots_{};
};

// One board of the found list: its label, port count and first entry.
struct BoardGroup {
    std::string label;
    int portCount = 0;
    int firstEntry = 0;
};

// Consecutive entries with one board label form a board: 4 ports when
// entries x, x+1 and x+3 agree, 2 when x and x+1 agree, else 1.
std::vector<BoardGroup> GroupBoards(const FoundList& found);

// Empties the model and adds the boards of the found list; a port's adapter
// index is the scan index it was found at, not its position in the list, so
// that a gap in the device numbers (device 1 absent, say) cannot make one
// port's calls reach another port.
void FillBoardModel(const FoundList& found, BoardModel& model);

// ---- Tree item data and the selection ----------------------------------------------

// The 32-bit value stored with every tree node: a 16-bit position in the
// low half (board slot or port position) and a signed 16-bit adapter index
// in the high half (0xFFFF reads back as -1).
std::uint32_t EncodeItemData(int position, std::int32_t adapterIndex);
// Low half as an unsigned number.
int ItemPosition(std::uint32_t itemData);
// High half as a signed number (arithmetic shift right by 16).
std::int32_t ItemAdapterIndex(std::uint32_t itemData);

// Board node of slot s: (s, adapter index of port 0 or -1 when unused).
std::uint32_t BoardItemData(const BoardModel& model, int slot);
// Port node for port q of slot s: (q, the port's adapter index).
std::uint32_t PortItemData(const BoardModel& model, int slot, int port);

// The selection record: the main window computes it from the selected tree
// node and copies it into each page.
struct Selection {
    std::int32_t iBoard = -1;   // board slot
    std::int32_t iPort = -1;    // port position within the board; -1 for a board node
    std::int32_t iDevice = -1;  // adapter index passed to the exports
};

// A node whose text contains "Board" is a board node; every other node is a
// port node whose board slot comes from its parent (or from itself when it
// has no parent).
Selection SelectionFromNode(const std::string& nodeText, std::uint32_t itemData,
                            std::optional<std::uint32_t> parentItemData);

// ---- Information page texts ----------------------------------------------------------

// Byte 0 "." byte 1 "." unsigned little-endian 16-bit of bytes 2-3, each
// in decimal: 04 00 D2 00 gives 4.0.210. Missing bytes count as zero.
std::wstring VersionText(std::span<const std::uint8_t> version);

// "<2 << (ddrCode & 31)> MB DDR,<qdrMb> MB QDR" in decimal, computed
// without overflow (code 31 gives 4294967296).
std::wstring OnBoardMemoryText(std::uint32_t ddrCode, std::uint32_t qdrMb);

// Words of a cache status code 0-3; "( Unknown )" for any other value.
std::wstring CacheStatusText(std::uint32_t code);

// The library's MAC text (up to its first zero byte, at most 12 characters)
// with ":" after the 2nd, 4th, 6th, 8th and 10th character as far as they
// exist: 021122001234 gives 02:11:22:00:12:34.
std::wstring HardwareMacText(std::span<const char> macText);

inline constexpr const wchar_t* kBadMacText = L"Bad Mac Address";
inline constexpr const wchar_t* kLinkUpText = L"UP";
inline constexpr const wchar_t* kLinkDownText = L"DOWN";

// ---- Version rule: driver against firmware ---------------------------------------------

// The driver version up to (not including) its third "."; 4.0.210.5 gives
// 4.0.210. A text with fewer than three dots is returned whole.
std::wstring TruncateDriverVersion(const std::wstring& driverVersion);

// Compares the firmware version with the (truncated) driver version:
// negative when the firmware is older, positive when it is newer, 0 when
// they match. Two texts of three decimal numbers each are compared as
// numbers, field by field (major, minor, build), so 4.0.210 is newer than
// 4.0.99; any other text falls back to an ordinal character comparison.
int CompareFirmwareWithDriver(const std::wstring& firmware, const std::wstring& driver);

inline constexpr const wchar_t* kUpgradeFirmwareText =
    L"Driver and Firmware Version Do Not Match!! Please Upgrade Firmware.";
inline constexpr const wchar_t* kUpgradeDriverText =
    L"Driver and Firmware Version Do Not Match!! Please Upgrade Driver.";

// The warning line for a comparison result: upgrade the firmware when it is
// older, the driver when the firmware is newer, nothing when they match.
std::wstring VersionWarningLine(int comparison);

// ---- Network-address rule --------------------------------------------------------------

inline constexpr const wchar_t* kInvalidAddressText = L"Invalid";

// "Invalid" unless `value` is exactly twelve hexadecimal digits and not
// "ffffffffffff", "FFFFFFFFFFFF" or "000000000000"; otherwise the digits in
// pairs joined by ":", case kept: 0a1b2c3d4e5f gives 0a:1b:2c:3d:4e:5f.
std::wstring FormatNetworkAddress(const std::wstring& value);

// ---- Memory ranges and interrupt ----------------------------------------------------------

// "<base>-<end>" of a memory descriptor: the low 32 bits of the allocated
// base (offset 8) and end (offset 16) in lower-case hexadecimal without
// leading zeros. Empty for data too short to hold both.
std::wstring MemoryRangeText(std::span<const std::uint8_t> descriptor);

// The allocated interrupt number (offset 12) of an interrupt descriptor in
// decimal; empty for data too short to hold it.
std::wstring InterruptText(std::span<const std::uint8_t> descriptor);

// Appends `range` to the newline-separated list `ranges`.
void AppendRange(std::wstring& ranges, const std::wstring& range);

struct MemoryFields {
    std::wstring first;   // field 1061
    std::wstring second;  // field 1063
};

// Splits the range list at its first newline, both parts in upper case.
// A list of more than two ranges shows its second range and " ..." after
// it, so the one-line field never receives a newline.
MemoryFields SplitMemoryRanges(const std::wstring& ranges);

// ---- Information fill ------------------------------------------------------------------

// What the fill reads of the main window and of the page.
struct InfoFillInput {
    Selection selection;        // the page's iBoard, iPort, iDevice
    bool libraryLoaded = false;
    std::wstring selectedText;  // text of the selected tree node
    FoundList found;
    AdapterTable adapters;
};

// The page's texts; they persist between fills.
struct InfoTexts {
    std::wstring ipAddress, networkAddress, linkStatus;
    std::wstring serialNumber, boardType, chipRevision, boardRevision;
    std::wstring busLocation, portNumber, firmwareVersion, driverVersion;
    std::wstring biosVersion, onBoardMemory, hardwareMac, versionWarning;
    std::wstring interrupt, memoryRanges;
    bool showInterrupt = false;
    bool showMemory = false;
};

struct CacheTexts {
    std::wstring instruction;
    std::wstring data;
};

struct InfoFillOutcome {
    bool ran = false;                        // false: nothing was computed
    std::optional<CacheTexts> cacheTexts;    // handed to the Diagnostics page
    std::optional<std::int32_t> portNumber;  // the port's number, for a port node
};

// After every tree selection change: the texts of the Information page from
// the library's records, the system's device queries and the main window's
// tables, updated in `page` in place. A failure raised on the way is
// reported and ends the fill, leaving what was computed so far.
InfoFillOutcome RunInfoFill(const InfoFillInput& input, const LibraryExports& exports,
                            SystemDeviceQueries& queries, const FailureMessages& messages, InfoTexts& page);

// ---- Diagnostics page ---------------------------------------------------------------------

struct DiagTest {
    int testId;
    std::uint32_t flag;
    bool needsLoopback;  // not offered on the blade boards (types 13, 14)
};

inline constexpr std::size_t kDiagTestCount = 6;

// In the order the page lays them out and runs them.
inline constexpr std::array<DiagTest, kDiagTestCount> kDiagTests = {{
    {8, 0x100, false},   // Control Registers
    {11, 0x800, false},  // Interrupt
    {10, 0x400, false},  // Memory
    {12, 0x1000, true},  // Internal Loopback
    {13, 0x2000, true},  // External Loopback
    {14, 0x4000, true},  // LED
}};

struct DiagState {
    std::wstring instructionCache = kNotAvailable;
    std::wstring dataCache = kNotAvailable;
    std::wstring localQueue = kNotAvailable;
    std::array<bool, kDiagTestCount> checked{};
    std::array<bool, kDiagTestCount> enabled{};
    bool runEnabled = false;
};

// What the controls show when no adapter answers: three "N/A", every test
// ticked and greyed, Run greyed.
DiagState ClearedDiagView();

struct DiagFillInput {
    Selection selection;  // the page's iBoard, iPort, iDevice
    bool libraryLoaded = false;
};

// The Diagnostics fill, run after the Information fill handed the cache
// texts over. A board node greys everything; a port node offers the tests
// its board type supports. A port node whose board cannot be read leaves
// the state as it was. A failure raised on the way is reported and ends
// the fill.
void RunDiagFill(const DiagFillInput& input, const LibraryExports& exports, const FailureMessages& messages,
                 DiagState& state);

enum class DiagMark { kTick, kCross };

// Tick when the test's outcome bit is set; cross when it is clear, when the
// call could not be made, or when the library answered -1 (no adapter).
DiagMark MarkFor(ExportResult result, std::uint32_t flag);

// ---- Flash Update page -----------------------------------------------------------------------

inline constexpr const wchar_t* kProgramFileName = L"adapterdesk.exe";
inline constexpr const wchar_t* kClickBrowseText = L"( Click \"Browse\" to select... )";
inline constexpr const wchar_t* kSelectBoardText = L"Please Select Board First From Left Side Tree!";
inline constexpr const wchar_t* kUpdateCompletedText = L"Flashing process is completed";
inline constexpr const wchar_t* kRestoreCompletedText = L"Restore and Backup firmware process is completed";
inline constexpr const wchar_t* kRestoreFailedText = L"Restore and Backup has not been completed on the selected file";
inline constexpr const wchar_t* kBrowseTitle = L"Please select the directory of the Corvel NIC image files";

// A text of more than one character loses every "adapterdesk.exe" in it and
// ends in a backslash: the program's own path becomes its directory.
std::wstring ImageDirectoryOf(std::wstring path);

// The adapter index a job passes to the library: iDevice itself. Without a
// selected adapter (iDevice negative) there is no job: an update or restore
// acts on the board the user chose or on none, never on adapter 0 instead.
std::optional<std::int32_t> JobAdapterIndex(std::int32_t iDevice);

// What follows an update once the library call has returned.
enum class UpdateEnding {
    kCompleted,           // "Flashing process is completed", restart prompt
    kFailedFlashTouched,  // failure message, restart prompt (the flash changed)
    kFailedUntouched,     // failure message, end of the operation
};

// nullopt: the library or its export could not be had, so nothing ran.
UpdateEnding UpdateEndingFor(ExportResult result);

// The failure message of an update: the result code and its meaning.
std::wstring UpdateFailedText(ExportResult result);

// The meaning of a library result code, from the suite's table of result
// codes; "an unknown failure" for codes the library does not use.
std::wstring ResultMeaning(std::int32_t result);

// ---- Stage display and progress arithmetic --------------------------------------------------

inline constexpr const wchar_t* kRestoreStageText = L"Restore/Backup is in progress";

// The stage that an update shows for the record's stage field: its low
// byte, anything above 9 counting as 9.
int DisplayedUpdateStage(std::int32_t stageField);

// "( Updating : stage <n> of 9 stages ):- <label of stage n>".
std::wstring UpdateStageText(int stage);

// The progress bar as numbers: the page computes the position here and only
// hands the result to the control.
class ProgressBarModel {
public:
    static constexpr int kDefaultMax = 100;

    void SetRange(int minimum, int maximum);
    void SetPos(int position);  // clamped into the range
    // Moves the bar forward by `delta`, stopping at the maximum: within one
    // operation the bar never runs backwards.
    void Advance(int delta);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Pos() const { return pos_; }

private:
    int min_ = 0;
    int max_ = kDefaultMax;
    int pos_ = 0;
};

// Moves the bar as an update reaches new stages: by 50 on reaching stage 4,
// by 10 on any other new stage, to the end on stage 9. Before stage 9 it
// stops one step short of the end, so that only "Finished" shows a full
// bar; it never moves back. A repeated stage or any poll after stage 9
// leaves it alone.
class UpdateProgress {
public:
    void Start() { lastStage_ = 0; }
    void OnStage(int stage, ProgressBarModel& bar);
    int LastStage() const { return lastStage_; }

private:
    int lastStage_ = 0;
};

// A restore sets no stages: every fourth poll moves the bar by 10, up to
// the 36th poll (90 after 72 seconds), then it rests.
class RestoreProgress {
public:
    void Start() { ticks_ = 0; }
    void OnTick(ProgressBarModel& bar);
    int Ticks() const { return ticks_; }

private:
    int ticks_ = 0;
};

// ---- Restart request ------------------------------------------------------------------------

// ExitWindowsEx flags: reboot (2) + force (4).
constexpr std::uint32_t kRestartFlags = 0x2 | 0x4;
// Planned; major reason operating system; minor reason upgrade.
constexpr std::uint32_t kRestartReason = 0x80020003;
// Token rights: adjust privileges (0x20) and query (0x08).
constexpr std::uint32_t kRestartTokenAccess = 0x20 | 0x08;

// The steps of the restart request. The Win32 steps take the shutdown
// privilege and call ExitWindowsEx; tests record the calls instead (a real
// restart under Wine would end the whole Wine session). Every operation
// gets `context`.
struct RestartSteps {
    void* context;
    // Opens the own process's token with kRestartTokenAccess.
    bool (*OpenToken)(void* context);
    // Enables "SeShutdownPrivilege" in the token; false when the last-error
    // value is not 0 afterwards.
    bool (*EnableShutdownPrivilege)(void* context);
    bool (*RestartSystem)(void* context, std::uint32_t flags, std::uint32_t reason);
    // Releases the token opened by OpenToken.
    void (*CloseToken)(void* context);
};

// Runs the steps in order and stops at the first that fails. Returns true
// when the restart request was accepted.
bool RequestRestart(const RestartSteps& steps);

// ---- Placement of the restart prompt -----------------------------------------------------------

// A rectangle in screen coordinates; right and bottom are exclusive.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// Top-left corner of a `width` x `height` window centred over `owner`,
// moved as little as needed to lie inside `workArea`; a window larger than
// the work area keeps its top-left corner in it.
ScreenPoint CentredOver(const ScreenRect& owner, int width, int height, const ScreenRect& workArea);

}  // namespace desk
