/*
 * Builds the fixed set of metric families from board samples. metric_families fills the three
 * run-wide series, then add_board and add_ports append each sample's series to one shared
 * Families, and all() returns every family in a fixed order, an empty one included. Board series
 * are labeled with device and device name, plus serial and board type when the flash was readable;
 * port series add port number, interface and MAC.
 */
#include "metrics_families.h"

#include <string>

#include "board_records.h"

namespace cv::ctl {
namespace {

MetricFamily family(const char* name, const char* help) {
    MetricFamily f;
    f.name = std::string(kMetricPrefix) + name;
    f.help = help;
    return f;
}

MetricLabels board_labels(const BoardSample& sample) {
    const BoardEntry& board = *sample.board;
    // The board's first port supplies its device labels, so each board sample must have at least
    // one port.
    const PortEntry& first = board.ports.front();
    MetricLabels labels{{"device", std::to_string(first.device)}, {"device_name", first.device_name}};
    // For an unreadable board the serial and type labels are left out, not written empty.
    if (!board.readable) return labels;
    labels.insert(labels.end(), {{"serial", board.serial()},
                                 {"board_type", std::to_string(board.board_type())},
                                 {"board_type_name", board_type_name(board.board_type())}});
    return labels;
}

MetricLabels port_labels(const BoardSample& sample, const PortEntry& port) {
    MetricLabels labels{{"device", std::to_string(port.device)},
                        {"device_name", port.device_name},
                        {"port", std::to_string(port.port_number)},
                        {"interface", port.adapter_name},
                        {"mac", mac_colon_text(port.mac)}};
    if (sample.board->readable)
        labels.insert(labels.end(), {{"serial", sample.board->serial()},
                                     {"board_type", std::to_string(sample.board->board_type())}});
    return labels;
}

// Takes the labels by value, so the caller's set is unchanged and each call returns a copy with
// one more pair.
MetricLabels with(MetricLabels labels, const char* name, const std::string& value) {
    labels.emplace_back(name, value);
    return labels;
}

// The families every run writes, in the order they appear.
struct Families {
    MetricFamily up = family("up", "1 when the driver opened at least one adapter, 0 when none was found");
    MetricFamily boards = family("boards", "Boards found");
    MetricFamily timestamp =
        family("metrics_timestamp_seconds", "When adapterctl wrote these metrics, in seconds since 1970");
    MetricFamily busy = family("busy", "1 when another program held the board, so that this run did not read it");
    MetricFamily info = family("board_info",
                               "Versions of the board: firmware and boot ROM as its flash records them, and the "
                               "firmware running now (empty when unknown)");
    MetricFamily firmware = family("firmware_version_number",
                                   "Firmware version in the flash as one number: major * 100000000 + minor * 100000 "
                                   "+ sub (3.4.120 is 300400120)");
    MetricFamily temperature = family("temperature_celsius", "Card temperature from the board's sensor, in degrees C");
    MetricFamily temperature_state = family("temperature_state",
                                            "1 for the state of the card temperature against the board type's "
                                            "thresholds (normal, alarm, shutdown, or unknown), 0 for the others");
    MetricFamily verify_ok =
        family("flash_verify_ok", "1 when every flash sector matched its digest in this run's verification, else 0");
    MetricFamily verify_result = family("flash_verify_result",
                                        "Result code of this run's flash verification: 0, 13 for sectors that do "
                                        "not match their digest, or the code of a failed read");
    MetricFamily bad_sectors = family("flash_bad_sectors", "Flash sectors that did not match their digest");
    MetricFamily verify_time =
        family("flash_verify_timestamp_seconds", "When the flash was verified, in seconds since 1970");
    MetricFamily link = family("link_up", "1 when the port's link is up, else 0");

    // This list, not the member order, decides the output order; the two match.
    std::vector<MetricFamily> all() const {
        return {up,          boards,          timestamp, busy,        info,        firmware,    temperature,
                temperature_state, verify_ok, verify_result, bad_sectors, verify_time, link};
    }
};

void add_board(Families& f, const BoardSample& sample) {
    const MetricLabels labels = board_labels(sample);
    // Every board gets a busy series, 1 or 0; a busy board gets no other board series.
    f.busy.series.push_back({labels, sample.busy ? 1.0 : 0.0});
    if (sample.busy) return;
    const BoardEntry& board = *sample.board;
    if (board.readable) {
        MetricLabels versions = with(labels, "firmware", version_text(board.firmware_version()));
        versions = with(versions, "bootrom", version_text(board.bootrom_version()));
        // The value is always 1; the versions are carried in the labels.
        f.info.series.push_back({with(versions, "running_firmware", sample.running_firmware), 1});
        f.firmware.series.push_back({labels, version_number(board.firmware_version())});
    }
    if (sample.temperature_c) f.temperature.series.push_back({labels, double(*sample.temperature_c)});
    // One series per known state; the one equal to the sample's state gets 1, so a state outside
    // the list leaves all of them 0.
    for (const char* state : kTemperatureStates)
        f.temperature_state.series.push_back({with(labels, "state", state), sample.temperature_state == state ? 1.0 : 0.0});
    // The verification families appear only for boards verified in this run.
    if (!sample.verified) return;
    f.verify_ok.series.push_back({labels, sample.verify_result == 0 ? 1.0 : 0.0});
    f.verify_result.series.push_back({labels, double(sample.verify_result)});
    // The count is written for a passing check (0) or when sectors were listed: result 13 with
    // three sectors gives 3, while a nonzero result with an empty list writes no series.
    if (sample.verify_result == 0 || !sample.bad_sectors.empty())
        f.bad_sectors.series.push_back({labels, double(sample.bad_sectors.size())});
    f.verify_time.series.push_back({labels, double(sample.verify_time)});
}

void add_ports(Families& f, const BoardSample& sample) {
    for (const PortSample& port : sample.ports)
        if (port.link_up) f.link.series.push_back({port_labels(sample, port.port), *port.link_up ? 1.0 : 0.0});
}

}  // namespace

double version_number(std::uint32_t word) {
    const Version v = decode_version(word);
    // Traced: 2.0.7 gives 200000000 + 0 + 7 = 200000007.
    return v.major * 100000000.0 + v.minor * 100000.0 + v.sub;
}

std::vector<MetricFamily> metric_families(const std::vector<BoardSample>& boards, std::int64_t now) {
    Families f;
    // Any sample, busy boards included, makes up 1.
    f.up.series.push_back({{}, boards.empty() ? 0.0 : 1.0});
    f.boards.series.push_back({{}, double(boards.size())});
    f.timestamp.series.push_back({{}, double(now)});
    for (const BoardSample& sample : boards) {
        add_board(f, sample);
        add_ports(f, sample);
    }
    return f.all();
}

}  // namespace cv::ctl
