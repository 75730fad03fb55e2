// The shipped library as its callers see it: loaded by file name at run
// time, each function looked up by its exported name, nothing else
// exported, and the maintenance flows run through the function pointers on
// a rig directory named by CV_NIC_SIM. The flash files of the rig are the
// flash, so every flow is checked both through the exports and in the file.
#include <gtest/gtest.h>

#include "console_capture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "adapterlib.h"
#include "sim_digest.h"
#include "sim_image_builder.h"
#include "sim_layout.h"
#include "sim_rig_file.h"

namespace {

namespace fs = std::filesystem;

// The complete export list. One test checks that each of these names resolves, and another checks
// that the library exports these names and no others.
const std::set<std::string> kExportNames = {
    "GetAdapterInfo",     "GetBoardBiosVersion", "GetBoardFirmwareVersion", "GetBoardInfo",
    "GetDiagnosticsInfo", "GetFirmwareFileVersion", "GetFlashProgressInfo", "GetLinkStatus",
    "GetMacAddr",         "GetPortNumber",       "RestoreBackupFlash",      "RunDiagTests",
    "SetMacAddr",         "UpdateBios",          "UpdateFlash",             "WriteDiagnosticsLog",
};

constexpr int kFiberAdapter = 0;  // device 0 of the default rig: a 10G Fiber board
constexpr const char* kFiberFlash = "fiber.flash";
constexpr const char* kFiberImage = "fiber_romimage";
constexpr const char* kFiberSerial = "MX7A0001";
// Every output record buffer the tests pass has this size.
constexpr std::size_t kRecordBuffer = 2048;  // as large as the desktop tool passes
// Byte offset in the board summary record at which summary_mac_text reads a NUL-terminated string.
constexpr std::size_t kSummaryMacText = 0x144;
// Flash address of the first MAC slot, found as the user area's address plus the slots' offset
// within it.
constexpr std::uint32_t kSlot0 = cvsim::kUserAreaAddress + cvsim::user_area::kMacSlots;
// Last byte address checked by the boot-ROM test. Bytes 0x5000 through 0xFFFF, which is 0xB000
// bytes counted as 0xFFFF + 1 - 0x5000, must read 0xFF after that update.
constexpr std::uint32_t kBootFileLimit = 0xFFFF;

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector rather than an error.
Bytes read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The ASSERT here returns only from this helper. The calling test goes on and is still marked as
// failed.
void write_file(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char*>(data), std::streamsize(size));
    ASSERT_TRUE(file.good()) << path.string();
}

void write_text(const fs::path& path, const std::string& text) { write_file(path, text.data(), text.size()); }

// Reads a little-endian 32-bit word. For example, the bytes 02 01 07 00 give 0x00070102.
std::uint32_t le32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// The caller must keep address + size within `bytes`.
Bytes slice(const Bytes& bytes, std::uint32_t address, std::uint32_t size) {
    return Bytes(bytes.begin() + address, bytes.begin() + address + size);
}

// ---- loading the library ------------------------------------------------------

#ifdef _WIN32
using Module = HMODULE;

void set_environment(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

Module load_library(std::string& error) {
    // By bare name, as the desktop tool does: the DLL lies beside the program.
    Module module = LoadLibraryW(L"adapterlib.dll");
    if (module == nullptr) error = "LoadLibraryW failed, error " + std::to_string(GetLastError());
    return module;
}

void* find_symbol(Module module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

// The names in the export directory of the loaded module.
std::set<std::string> exported_names(Module module, std::uint32_t& function_count) {
    // Reads the PE headers of the image already mapped in memory, treating them as 64-bit headers.
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    function_count = 0;
    // A module with no export directory gives no names and a count of zero.
    if (entry.VirtualAddress == 0) return names;
    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* name_rvas = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + name_rvas[i]));
    // NumberOfFunctions also counts exports that have only an ordinal. So it exceeds the number of
    // names whenever the library exports something without a name.
    function_count = directory->NumberOfFunctions;
    return names;
}
#else
using Module = void*;

void set_environment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

fs::path library_path() { return fs::read_symlink("/proc/self/exe").parent_path() / "libadapterlib.so"; }

Module load_library(std::string& error) {
    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here and not
    // at the first call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
    Module module = dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) error = dlerror();
    return module;
}

void* find_symbol(Module module, const char* name) { return dlsym(module, name); }

// The defined, visible symbols of the library file's dynamic symbol table.
std::set<std::string> exported_names(Module, std::uint32_t& function_count) {
    // Parses the library file on disk as 64-bit ELF, not the mapped image.
    const Bytes file = read_file(library_path());
    std::set<std::string> names;
    function_count = 0;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    for (unsigned s = 0; s < header->e_shnum; ++s) {
        if (sections[s].sh_type != SHT_DYNSYM) continue;
        // A dynamic symbol section names its string table through sh_link. Each symbol's st_name
        // is an offset into that table.
        const Elf64_Shdr& strings = sections[sections[s].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[s].sh_offset);
        const std::size_t count = sections[s].sh_size / sizeof(Elf64_Sym);
        for (std::size_t i = 0; i < count; ++i) {
            const Elf64_Sym& symbol = symbols[i];
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined symbols are the library's imports, and hidden or protected symbols are not
            // part of the visible exports; both are skipped.
            if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT) continue;
            if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
            names.insert(reinterpret_cast<const char*>(file.data() + strings.sh_offset + symbol.st_name));
            // Only function symbols are counted, so a data export adds a name without raising the
            // count.
            if (ELF64_ST_TYPE(symbol.st_info) == STT_FUNC) ++function_count;
        }
    }
    return names;
}
#endif

// The sixteen functions, looked up by name.
struct Exports {
    ADAPTERLIB_FN_GetAdapterInfo GetAdapterInfo;
    ADAPTERLIB_FN_GetBoardBiosVersion GetBoardBiosVersion;
    ADAPTERLIB_FN_GetBoardFirmwareVersion GetBoardFirmwareVersion;
    ADAPTERLIB_FN_GetBoardInfo GetBoardInfo;
    ADAPTERLIB_FN_GetDiagnosticsInfo GetDiagnosticsInfo;
    ADAPTERLIB_FN_GetFirmwareFileVersion GetFirmwareFileVersion;
    ADAPTERLIB_FN_GetFlashProgressInfo GetFlashProgressInfo;
    ADAPTERLIB_FN_GetLinkStatus GetLinkStatus;
    ADAPTERLIB_FN_GetMacAddr GetMacAddr;
    ADAPTERLIB_FN_GetPortNumber GetPortNumber;
    ADAPTERLIB_FN_RestoreBackupFlash RestoreBackupFlash;
    ADAPTERLIB_FN_RunDiagTests RunDiagTests;
    ADAPTERLIB_FN_SetMacAddr SetMacAddr;
    ADAPTERLIB_FN_UpdateBios UpdateBios;
    ADAPTERLIB_FN_UpdateFlash UpdateFlash;
    ADAPTERLIB_FN_WriteDiagnosticsLog WriteDiagnosticsLog;
};

template <class Fn>
void look_up(Module module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(find_symbol(module, name));
}

// One rig directory and one loaded library for the whole program: the
// library picks its transport and loads its rig at the first request.
struct Session {
    Module module = nullptr;
    std::string error;
    fs::path rig_dir;
    Exports fn{};

    Session() {
        rig_dir = fs::current_path() / "dll_work" / "rig";
        fs::remove_all(rig_dir);
        std::string rig_error;
        if (!cvsim::create_rig_directory(cvsim::default_rig_config(), rig_dir.string(), &rig_error)) {
            error = "rig: " + rig_error;
            return;
        }
        // This is set before the library is loaded or called, because the library reads the rig at
        // its first request.
        set_environment("CV_NIC_SIM", rig_dir.string());
        module = load_library(error);
        if (module == nullptr) return;
        look_up(module, "GetAdapterInfo", fn.GetAdapterInfo);
        look_up(module, "GetBoardBiosVersion", fn.GetBoardBiosVersion);
        look_up(module, "GetBoardFirmwareVersion", fn.GetBoardFirmwareVersion);
        look_up(module, "GetBoardInfo", fn.GetBoardInfo);
        look_up(module, "GetDiagnosticsInfo", fn.GetDiagnosticsInfo);
        look_up(module, "GetFirmwareFileVersion", fn.GetFirmwareFileVersion);
        look_up(module, "GetFlashProgressInfo", fn.GetFlashProgressInfo);
        look_up(module, "GetLinkStatus", fn.GetLinkStatus);
        look_up(module, "GetMacAddr", fn.GetMacAddr);
        look_up(module, "GetPortNumber", fn.GetPortNumber);
        look_up(module, "RestoreBackupFlash", fn.RestoreBackupFlash);
        look_up(module, "RunDiagTests", fn.RunDiagTests);
        look_up(module, "SetMacAddr", fn.SetMacAddr);
        look_up(module, "UpdateBios", fn.UpdateBios);
        look_up(module, "UpdateFlash", fn.UpdateFlash);
        look_up(module, "WriteDiagnosticsLog", fn.WriteDiagnosticsLog);
    }
};

Session& session() {
    // Built on first use, in the first test's SetUp. That is why a flow that changes the flash
    // undoes its change before it ends.
    static Session instance;  // never unloaded, as in the desktop tool
    return instance;
}

using cv::testsupport::captured;
using cv::testsupport::Output;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- fixture ----------------------------------------------------------------------

class LoadedLibraryTest : public testing::Test {
protected:
    // If the library did not load, the ASSERT returns before old_dir_ is set, and TearDown then
    // leaves the current directory alone. Otherwise each test gets a new empty directory under
    // dll_work, named after the test, as its current directory.
    void SetUp() override {
        ASSERT_NE(session().module, nullptr) << session().error;
        old_dir_ = fs::current_path();
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        work_dir_ = old_dir_ / "dll_work" / info->name();
        fs::remove_all(work_dir_);
        fs::create_directories(work_dir_);
        fs::current_path(work_dir_);  // backup files land here
    }
    void TearDown() override {
        if (!old_dir_.empty()) fs::current_path(old_dir_);
    }

    const Exports& fn() const { return session().fn; }
    Bytes fiber_flash() const { return read_file(session().rig_dir / kFiberFlash); }
    const fs::path& work_dir() const { return work_dir_; }

    std::uint32_t firmware_version() {
        std::array<std::uint8_t, kRecordBuffer> word{};
        Output output;
        // The call's console output goes into `output`, which is then discarded. The version is
        // the first four bytes of the record, read as a little-endian word.
        EXPECT_EQ(captured(output, [&] { return fn().GetBoardFirmwareVersion(kFiberAdapter, word.data()); }), 0);
        return le32(word.data());
    }
    std::uint32_t bios_version() {
        std::array<std::uint8_t, kRecordBuffer> word{};
        Output output;
        EXPECT_EQ(captured(output, [&] { return fn().GetBoardBiosVersion(kFiberAdapter, word.data()); }), 0);
        return le32(word.data());
    }
    std::string summary_mac_text() {
        std::array<std::uint8_t, kRecordBuffer> info{};
        std::array<std::uint8_t, kRecordBuffer> summary{};
        Output output;
        EXPECT_EQ(captured(output, [&] { return fn().GetBoardInfo(kFiberAdapter, info.data(), summary.data()); }), 0);
        // Reads up to the first NUL, so the result's length shows how long the stored text is.
        return std::string(reinterpret_cast<const char*>(summary.data() + kSummaryMacText));
    }
    std::array<std::int32_t, 2> progress() {
        // Both fields start at -1, so a field the call does not write stays recognizable.
        std::array<std::int32_t, 2> record{-1, -1};
        EXPECT_EQ(fn().GetFlashProgressInfo(record.data()), 0);
        return record;
    }

private:
    fs::path old_dir_;
    fs::path work_dir_;
};

// ---- the export table ---------------------------------------------------------------

TEST_F(LoadedLibraryTest, AllSixteenNamesResolve) {
    for (const std::string& name : kExportNames)
        EXPECT_NE(find_symbol(session().module, name.c_str()), nullptr) << name;
}

TEST_F(LoadedLibraryTest, ExportsExactlyTheSixteenNames) {
    std::uint32_t function_count = 0;
    EXPECT_EQ(exported_names(session().module, function_count), kExportNames);
    // An export with only an ordinal, or a data export, makes this count differ from the number of
    // names.
    EXPECT_EQ(function_count, kExportNames.size()) << "no export without a name, nor a data export";
    // Internal functions stay inside, whatever their linkage.
    for (const char* internal : {"_ZN2cv12bind_adapterEi", "bind_adapter", "_ZN5cvsim10active_rigEv"})
        EXPECT_EQ(find_symbol(session().module, internal), nullptr) << internal;
}

TEST_F(LoadedLibraryTest, AnswersForTheRigOfCvNicSim) {
    std::array<std::uint8_t, kRecordBuffer> info{};
    EXPECT_EQ(fn().GetAdapterInfo(2, info.data()), 0);
    // The adapter's name text starts at byte 8 of the info record.
    EXPECT_STREQ(reinterpret_cast<const char*>(info.data() + 8), "Corvel Twin 1G Network Adapter #2");
    EXPECT_EQ(fn().GetPortNumber(2), 1);
    EXPECT_EQ(fn().GetPortNumber(3), -1);
    // Index 4 is rejected with -1 and not answered.
    EXPECT_EQ(fn().GetAdapterInfo(4, info.data()), -1);
    EXPECT_EQ(fn().WriteDiagnosticsLog(), 0);
}

// ---- maintenance flows through the function pointers ----------------------------------

// A firmware update from an image directory, then the restore of the full
// backup that the update left in the working directory.
TEST_F(LoadedLibraryTest, FirmwareUpdateAndRestoreOfItsBackup) {
    const Bytes before = fiber_flash();
    ASSERT_EQ(before.size(), cvsim::kFlashSize);
    // These readings of the untouched flash serve as the reference for what the update must keep
    // and what the restore must bring back.
    const std::uint32_t old_version = firmware_version();

    cvsim::ImageConfig image;
    image.board_type = 11;
    image.serial = "MX0000FF";  // replaced by the board's own serial number
    image.firmware = cvsim::Version{4, 1, 9};
    image.firmware_seed = 0xC0FFEE;
    // The image's version must differ from the board's, so that a matching version after the
    // update proves the firmware changed.
    ASSERT_NE(image.firmware.word(), old_version);
    const Bytes image_bytes = cvsim::build_image(image);
    fs::create_directories(work_dir() / "images");
    write_file(work_dir() / "images" / kFiberImage, image_bytes.data(), image_bytes.size());
    const std::string images = (work_dir() / "images").string();

    std::int32_t file_version = 0;
    Output output;
    EXPECT_EQ(captured(output, [&] { return fn().GetFirmwareFileVersion(images.c_str(), &file_version); }), 0);
    // The version in the image file is the same 32-bit word that GetBoardFirmwareVersion reports.
    EXPECT_EQ(std::uint32_t(file_version), image.firmware.word());

    EXPECT_EQ(captured(output, [&] { return fn().UpdateFlash(kFiberAdapter, images.c_str()); }), 0) << output.err;
    EXPECT_TRUE(contains(output.out, "Flashing completed successfully.\nReload driver for firmware to take effect\n"))
        << output.out;
    EXPECT_EQ(progress(), (std::array<std::int32_t, 2>{9, 100}));
    EXPECT_EQ(firmware_version(), image.firmware.word());

    const Bytes updated = fiber_flash();
    EXPECT_EQ(cvsim::verify_digest_table(updated.data()), 0);
    // Bytes 0x10000 through 0x1FFFF come from the image. The MAC slots, serial number and reserved
    // area keep the board's own contents.
    EXPECT_EQ(slice(updated, 0x10000, 0x10000), slice(image_bytes, 0x10000, 0x10000)) << "firmware from the image";
    EXPECT_EQ(slice(updated, kSlot0, 0x400), slice(before, kSlot0, 0x400)) << "MAC slots kept";
    EXPECT_STREQ(reinterpret_cast<const char*>(updated.data() + cvsim::kUserAreaAddress + cvsim::user_area::kSerial),
                 kFiberSerial);
    EXPECT_EQ(slice(updated, cvsim::kReservedAddress, cvsim::kReservedSize),
              slice(before, cvsim::kReservedAddress, cvsim::kReservedSize));

    // The backup holds the flash as it was before the update.
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(work_dir())) {
        // rfind with position 0 works as a starts-with test. The board's serial number is part of
        // the backup's name.
        if (entry.path().filename().string().rfind("flashbackup_MX7A0001_v", 0) == 0) backups.push_back(entry.path());
    }
    // The working directory is new for each test, so exactly one backup means the update wrote
    // exactly one.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(read_file(backups[0]), before);

    const std::string backup = backups[0].string();
    EXPECT_EQ(captured(output, [&] { return fn().RestoreBackupFlash(kFiberAdapter, backup.c_str()); }), 0)
        << output.err;
    EXPECT_TRUE(contains(output.out, "Restoring flash...\n")) << output.out;
    EXPECT_EQ(firmware_version(), old_version);
    // The restore brings back the whole flash byte for byte, which also restores the shared rig
    // for later tests.
    EXPECT_EQ(fiber_flash(), before);
}

TEST_F(LoadedLibraryTest, MacAddressWriteReadsBackThroughTheBoardSummary) {
    const std::string old_text = summary_mac_text();
    ASSERT_EQ(old_text.size(), 12u);
    // The new text always differs from the current one, so the write can be seen. Switching
    // between two values works whatever an earlier run left behind.
    const char* new_text = old_text == "021122A0FF01" ? "021122A0FF02" : "021122A0FF01";

    Output output;
    EXPECT_EQ(captured(output, [&] { return fn().SetMacAddr(kFiberAdapter, new_text); }), 0) << output.err;
    EXPECT_EQ(summary_mac_text(), new_text);
    EXPECT_EQ(progress(), (std::array<std::int32_t, 2>{9, 100})) << "ends in the VPD-area stage";

    const Bytes flash = fiber_flash();
    const Bytes slot(flash.begin() + kSlot0, flash.begin() + kSlot0 + 6);
    // The slot holds the six address bytes in reverse order. For example, "021122A0FF01" is stored
    // as 01 FF A0 22 11 02.
    const Bytes expected = {std::uint8_t(new_text[11] == '1' ? 0x01 : 0x02), 0xFF, 0xA0, 0x22, 0x11, 0x02};
    EXPECT_EQ(slot, expected) << "slot bytes are stored in reverse order";
    EXPECT_EQ(cvsim::verify_digest_table(flash.data()), 0);

    // The old address is written back so that later tests on the shared rig see the original
    // value.
    EXPECT_EQ(captured(output, [&] { return fn().SetMacAddr(kFiberAdapter, old_text.c_str()); }), 0);
    EXPECT_EQ(summary_mac_text(), old_text);
}

// A boot-ROM update from a descriptor whose first block belongs to another
// board type: sector 0 is rewritten from two files, one carrying the new
// boot code and one the board's own information record.
TEST_F(LoadedLibraryTest, BootRomUpdateFromDescriptor) {
    const Bytes before = fiber_flash();
    ASSERT_EQ(before.size(), cvsim::kFlashSize);

    Bytes boot(cvsim::kBoardInfoAddress);
    // Each byte is (i * 7 + 3) mod 256, so a shifted or truncated copy would not match.
    for (std::size_t i = 0; i < boot.size(); ++i) boot[i] = std::uint8_t(i * 7 + 3);
    const Bytes info = slice(before, cvsim::kBoardInfoAddress, 0x1000);
    write_file(work_dir() / "boot.bin", boot.data(), boot.size());
    write_file(work_dir() / "info.bin", info.data(), info.size());
    // The first block is for board type 12 and names a file that does not exist, so the update
    // succeeds only if blocks for other board types are skipped. The second block, for type 11,
    // writes sector 0 from two files.
    write_text(work_dir() / "bootrom.txt",
               "# boot ROM 2.1.7\n"
               "brdtype=12\n"
               "version=9.9.9\n"
               "addr=0x0\n"
               "file=missing.bin\n"
               "\n"
               "brdtype=11\n"
               "version=2.1.7\n"
               "addr=0x0\n"
               "file=boot.bin\n"
               "addr=0x4000\n"
               "file=info.bin\n");

    Output output;
    // The descriptor's relative name and the files it names are resolved in the test's working
    // directory, which SetUp made current.
    EXPECT_EQ(captured(output, [] { return session().fn.UpdateBios(kFiberAdapter, "bootrom.txt"); }), 0)
        << output.err;
    EXPECT_TRUE(contains(output.out, "Writing init section...\n")) << output.out;
    // Descriptor version 2.1.7 is reported as 0x00070102, with the first part in the lowest byte.
    EXPECT_EQ(bios_version(), 0x00070102u);
    EXPECT_TRUE(fs::exists(work_dir() / "initbackup"));

    const Bytes flash = fiber_flash();
    EXPECT_EQ(slice(flash, 0, cvsim::kBoardInfoAddress), boot);
    EXPECT_EQ(slice(flash, cvsim::kBoardInfoAddress, 0x1000), info);
    // Bytes 0x5000 through 0xFFFF, which neither file covers, read as erased (0xFF).
    EXPECT_EQ(slice(flash, 0x5000, kBootFileLimit + 1 - 0x5000), Bytes(kBootFileLimit + 1 - 0x5000, 0xFF));
    // The area at kBootCopyAddress must hold the same sector-sized content as sector 0.
    EXPECT_EQ(slice(flash, cvsim::kBootCopyAddress, cvsim::kSectorSize), slice(flash, 0, cvsim::kSectorSize));
    EXPECT_EQ(slice(flash, kSlot0, 0x400), slice(before, kSlot0, 0x400));
    EXPECT_EQ(slice(flash, cvsim::kReservedAddress, cvsim::kReservedSize),
              slice(before, cvsim::kReservedAddress, cvsim::kReservedSize));
    EXPECT_EQ(cvsim::verify_digest_table(flash.data()), 0);
    // The firmware version is unchanged: it still equals the version word stored in the user area
    // before the update.
    EXPECT_EQ(firmware_version(), le32(before.data() + cvsim::kUserAreaAddress + cvsim::user_area::kFirmwareVersion));
}

}  // namespace
