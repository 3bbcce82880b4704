// A sweep of generated own-format models, the fuzz target's corpus made
// from counted seeds: each model is judged by the forward fuzzer's rules in a
// child process of its own (so that a crash or sanitizer report ends one model,
// not the sweep), and a table of models per first kind, with what the CPU
// device computed, what the reference of the kinds' rules held and what
// broke the rules, ends the output, and the same per way the first layer's
// data was fed (and per range of input dims the judge made instances for);
// with --list, one line per model of what each device made of it, for builds
// to be compared seed by seed. Its options:
// kUsage (--help).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "forward_judge.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "support/own_net_generator.h"

namespace {

const char kUsage[] =
    "usage: nimbo_own_sweep [--nets N] [--from S] [--jobs J] [--kind K] [--refusals] [--list] [--models]\n"
    "                       [--quiet] [--help]\n"
    "Judges the generated own-format models of counted seeds, each in a process of its own, by the\n"
    "forward fuzzer's rules (every device, every writer), prints each finding with the model, then a\n"
    "table of models, computed, held to the kinds' rules and findings per first kind and per way\n"
    "its data was fed, and per range of input dims (computed: the CPU device made an instance for\n"
    "the range and forwarded it).\n"
    "  --nets N     judge N seeds (default 1000)\n"
    "  --from S     start at seed S (default 0); a start never used before makes new models\n"
    "  --jobs J     judge J models at once, 1 to 256 (default 2)\n"
    "  --kind K     make every first layer of kind K, an own-format type text (an unknown kind is an error)\n"
    "  --refusals   also list why the CPU device refused models, per kind: what the generator misses\n"
    "  --list       also print one line per model, in seed order: the seed, the first kind, the verdict\n"
    "               (H held to the kinds' rules, C computed, R refused by the CPU device, F a finding,\n"
    "               D the process died), then per device and precision (0x0, 0x20, 0x20/low, 0x1010)\n"
    "               'refused' (no instance), 'failed' (made, the forward failed) or a hash of every\n"
    "               output's name, dims and values, then the same after the judge's reshape to smaller\n"
    "               dims and back (a reshape refused: 'refused'); for a model with a range of input\n"
    "               dims, after 'range', the same of an instance made for the range, then after each\n"
    "               reshape of the judge's range way (past its largest dims, inside it, to its least\n"
    "               dims, back); and the way the data was fed. Two\n"
    "               builds' lines for the same seeds differ where a model's outcome does:\n"
    "               diff <(grep '^[0-9]' old.txt) <(grep '^[0-9]' new.txt)\n"
    "  --models     with --list, also print each model's lines under its line, indented: what a\n"
    "               difference is a difference of (--from S --nets 1 for one seed)\n"
    "  --quiet      leave out the table\n"
    "  --help       print this and exit\n"
    "Exit status: 0 without a finding, 1 after any finding, 2 for a wrong option.\n";

struct Options {
    long nets = 1000;
    long from = 0;
    int jobs = 2;
    std::string kind;
    bool refusals = false;
    bool list = false;
    bool models = false;
    bool quiet = false;
};

// The seed's bytes, mixed so that counted seeds make unlike models: the
// model of seed s is the fuzz target's model of them.
std::vector<uint8_t> SeedBytes(long seed) {
    uint64_t z = static_cast<uint64_t>(seed) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::vector<uint8_t> bytes(8);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(z >> (8 * i));
    return bytes;
}

nimbo_test::OwnNet NetOf(long seed, const std::string& kind) {
    const std::vector<uint8_t> bytes = SeedBytes(seed);
    nimbo_test::Choices choices(bytes.data(), bytes.size());
    return nimbo_test::GenerateOwnNet(choices, kind);
}

// Writes all of `text` to `fd`.
void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Separators of what the child writes: the model's first kind, the way its
// data was fed, its range of input dims and its summary (kField between them,
// kModelEnd after), with --list the devices' outcomes (kListEnd after), then
// the verdict line.
constexpr char kField = '\x1f';
constexpr char kModelEnd = '\x1e';
constexpr char kListEnd = '\x1d';

uint64_t Fnv1a(const void* data, size_t size, uint64_t hash = 1469598103934665603ull) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// 'failed', or a hash of every output's name, dims and values (a NaN as
// one NaN): equal runs hash alike on any build.
std::string RunText(const nimbo_test::DeviceRun& run) {
    if (run.status != krni::KRN_OK) return "failed";
    uint64_t hash = Fnv1a(nullptr, 0);
    for (const auto& output : run.outputs) {
        hash = Fnv1a(output.first.data(), output.first.size() + 1, hash);
        const auto dims = run.dims.find(output.first);
        if (dims != run.dims.end()) {
            for (int d : dims->second) hash = Fnv1a(&d, sizeof(d), hash);
        }
        hash = Fnv1a("|", 1, hash);
        for (float v : output.second) {
            if (std::isnan(v)) v = NAN;
            hash = Fnv1a(&v, sizeof(v), hash);
        }
    }
    char text[24];
    std::snprintf(text, sizeof(text), "%012llx", static_cast<unsigned long long>(hash & 0xFFFFFFFFFFFFull));
    return text;
}

// Each device's outcome for an instance made for the model's range of input
// dims (Model::least to `own`, the dims of the first instance made): 'refused',
// or the run at the largest dims, then after each reshape of the judge's range
// way (RangeSteps), as DeviceOutcomes gives them. Empty without a range.
std::string RangeOutcomes(const nimbo_fuzz::Model& model, const krni::InputShapesMap& own) {
    const krni::InputShapesMap least = nimbo_fuzz::RangeLeast(model.least, own);
    const std::vector<nimbo_fuzz::RangeStep> steps = nimbo_fuzz::RangeSteps(least, own);
    if (model.least.empty() || steps.empty()) return std::string();
    std::string text = " range";
    const struct {
        const char* name;
        krni::DeviceType type;
        krni::Precision precision;
    } devices[] = {{"0x0", krni::DEVICE_NAIVE, krni::PRECISION_HIGH},
                   {"0x20", krni::DEVICE_ARM, krni::PRECISION_HIGH},
                   {"0x20/low", krni::DEVICE_ARM, krni::PRECISION_LOW},
                   {"0x1010", krni::DEVICE_METAL, krni::PRECISION_HIGH}};
    for (const auto& device : devices) {
        const nimbo_test::NcnnInstance made = nimbo_test::CreateModelInstance(
            model.type, model.description, model.weights, device.type, device.precision, least, own);
        text += std::string(" ") + device.name + "=";
        if (!made.instance) {
            text += "refused";
            continue;
        }
        text += RunText(nimbo_test::ForwardEveryOutput(*made.instance, model.inputs));
        for (const nimbo_fuzz::RangeStep& step : steps) {
            text += ",";
            if (made.instance->Reshape(step.shapes) != krni::KRN_OK) {
                text += "refused";
                continue;
            }
            text += RunText(nimbo_test::ForwardEveryOutput(*made.instance, model.inputs));
        }
    }
    return text;
}

// Each device's outcome at the model's dims, then after the judge's reshape
// to smaller dims (Smaller, from the first instance made) and back: what
// --list prints after the verdict.
std::string DeviceOutcomes(const nimbo_fuzz::Model& model) {
    struct {
        const char* name;
        krni::DeviceType type;
        krni::Precision precision;
        nimbo_test::NcnnInstance made;
        std::string text;
    } devices[] = {{"0x0", krni::DEVICE_NAIVE, krni::PRECISION_HIGH, {}, {}},
                   {"0x20", krni::DEVICE_ARM, krni::PRECISION_HIGH, {}, {}},
                   {"0x20/low", krni::DEVICE_ARM, krni::PRECISION_LOW, {}, {}},
                   {"0x1010", krni::DEVICE_METAL, krni::PRECISION_HIGH, {}, {}}};
    krni::InputShapesMap own, smaller;
    for (auto& device : devices) {
        device.made = nimbo_test::CreateModelInstance(model.type, model.description, model.weights, device.type,
                                                      device.precision);
        if (!device.made.instance) {
            device.text = "refused";
            continue;
        }
        device.text = RunText(nimbo_test::ForwardEveryOutput(*device.made.instance, model.inputs));
        if (!own.empty()) continue;
        krni::BlobMap inputs;
        if (device.made.instance->GetAllInputBlobs(inputs) != krni::KRN_OK) continue;
        for (const auto& input : inputs) own[input.first] = input.second->GetBlobDesc().dims;
        smaller = nimbo_fuzz::Smaller(*device.made.instance, *device.made.krn->GetNetStructure(),
                                      Fnv1a(model.description.data(), model.description.size()));
    }
    std::string text;
    for (auto& device : devices) {
        if (device.made.instance && device.text != "failed" && !smaller.empty()) {
            for (const krni::InputShapesMap* shapes : {&smaller, &own}) {
                device.text += ",";
                if (device.made.instance->Reshape(*shapes) != krni::KRN_OK) {
                    device.text += "refused";
                    continue;
                }
                device.text += RunText(nimbo_test::ForwardEveryOutput(*device.made.instance, model.inputs));
            }
        }
        text += std::string(text.empty() ? "" : " ") + device.name + "=" + device.text;
    }
    return own.empty() ? text : text + RangeOutcomes(model, own);
}

// In the child: draws the model, writes what it is to `fd` (drawing makes
// instances, which may fail as a model of the sweep does: the parent draws
// none), judges it and writes one line: 'F' and the finding, 'H' (computed
// and held to the kinds' rules), 'C' (computed), each with 'r' after where
// the CPU device made an instance for the model's range and forwarded it, or
// 'R' and the CPU device's refusal.
[[noreturn]] void JudgeInChild(long seed, const std::string& kind, bool list, int fd) {
    alarm(120);
    const nimbo_test::OwnNet net = NetOf(seed, kind);
    WriteAll(fd, net.kinds.front() + kField + net.way + kField + net.range + kField + net.summary + kModelEnd);
    if (list) WriteAll(fd, DeviceOutcomes(nimbo_fuzz::OwnModelOf(net)) + kListEnd);
    const nimbo_fuzz::Verdict verdict = nimbo_fuzz::Judge(nimbo_fuzz::OwnModelOf(net));
    const std::string ranged = verdict.ranged ? "r" : "";
    std::string line = !verdict.finding.empty()           ? "F" + verdict.finding
                       : verdict.computed && verdict.held ? "H" + ranged
                       : verdict.computed                 ? "C" + ranged
                                                          : "R" + verdict.refusal;
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    line += '\n';
    WriteAll(fd, line);
    _exit(0);
}

struct Running {
    pid_t pid;
    long seed;
    int fd;
};

struct Tally {
    long nets = 0;
    long computed = 0;
    // Computed and held to the reference of the kinds' rules.
    long held = 0;
    long findings = 0;
};

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A whole number from `least` to `most`, or false.
bool WholeNumber(const char* text, long least, long most, long* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < least || parsed > most) return false;
    *value = parsed;
    return true;
}

enum class Parsed { kRun, kHelp, kWrong };

// The options, or what is wrong with them in `wrong`.
Parsed ParseOptions(int argc, char** argv, Options* options, std::string* wrong) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return Parsed::kHelp;
        if (arg == "--refusals") {
            options->refusals = true;
            continue;
        }
        if (arg == "--quiet") {
            options->quiet = true;
            continue;
        }
        if (arg == "--list") {
            options->list = true;
            continue;
        }
        if (arg == "--models") {
            options->models = true;
            continue;
        }
        if (arg != "--nets" && arg != "--from" && arg != "--jobs" && arg != "--kind") {
            *wrong = "unknown option " + arg;
            return Parsed::kWrong;
        }
        if (i + 1 >= argc) {
            *wrong = arg + " needs a value";
            return Parsed::kWrong;
        }
        const char* value = argv[++i];
        if (arg == "--kind") {
            static const std::vector<std::string> kinds = nimbo_test::OwnNetKinds();
            if (std::find(kinds.begin(), kinds.end(), value) == kinds.end()) {
                *wrong = std::string("unknown kind ") + value + "; the kinds are:";
                for (const std::string& kind : kinds) *wrong += " " + kind;
                return Parsed::kWrong;
            }
            options->kind = value;
            continue;
        }
        // Seeds and counts far below the end of a long: --from plus --nets stays one.
        const long least = arg == "--jobs" ? 1 : 0, most = arg == "--jobs" ? 256 : 1L << 40;
        long number = 0;
        if (!WholeNumber(value, least, most, &number)) {
            *wrong = arg + " takes a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
                     ", not " + value;
            return Parsed::kWrong;
        }
        if (arg == "--nets") {
            options->nets = number;
        } else if (arg == "--from") {
            options->from = number;
        } else {
            options->jobs = static_cast<int>(number);
        }
    }
    return Parsed::kRun;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string wrong;
    switch (ParseOptions(argc, argv, &options, &wrong)) {
        case Parsed::kHelp:
            std::fputs(kUsage, stdout);
            return 0;
        case Parsed::kWrong:
            std::fprintf(stderr, "nimbo_own_sweep: %s\n%s", wrong.c_str(), kUsage);
            return 2;
        case Parsed::kRun:
            break;
    }
    std::map<std::string, Tally> tallies;
    // The same per way the first layer's data was fed (OwnNet::way).
    std::map<std::string, Tally> ways;
    std::map<std::string, std::map<std::string, long>> refusals;
    std::vector<Running> running;
    // With --list, the lines of the models judged, printed in seed order.
    std::map<long, std::string> listed;
    long next_listed = options.from;
    long next = options.from;
    const long end = options.from + options.nets;
    long findings = 0;

    auto finish = [&](const Running& run, int status) {
        const std::string text = ReadAll(run.fd);
        close(run.fd);
        // The model as the child drew it; none when it died drawing it.
        std::string first_kind = "(died drawing)", fed, range, summary, line, outcomes;
        const size_t end_of_model = text.find(kModelEnd);
        if (end_of_model != std::string::npos) {
            const size_t a = text.find(kField);
            const size_t b = a == std::string::npos ? a : text.find(kField, a + 1);
            const size_t c = b == std::string::npos ? b : text.find(kField, b + 1);
            if (c != std::string::npos && c < end_of_model) {
                first_kind = text.substr(0, a);
                fed = text.substr(a + 1, b - a - 1);
                range = text.substr(b + 1, c - b - 1);
                summary = text.substr(c + 1, end_of_model - c - 1);
            }
            line = text.substr(end_of_model + 1);
            const size_t end_of_list = line.find(kListEnd);
            if (end_of_list != std::string::npos) {
                outcomes = line.substr(0, end_of_list);
                line = line.substr(end_of_list + 1);
            }
        }
        Tally& tally = tallies[first_kind];
        Tally& way = ways[!fed.empty() ? fed : end_of_model == std::string::npos ? first_kind : "as drawn"];
        ++tally.nets;
        ++way.nets;
        std::string finding;
        if (WIFSIGNALED(status)) {
            finding = std::string("the process died of signal ") + std::to_string(WTERMSIG(status)) +
                      " (a crash, a sanitizer report or a hang; rerun the seed alone)";
        } else if (line.empty()) {
            // UBSan halting on an error exits with status 1.
            finding = "the process ended without a verdict (exit status " + std::to_string(WEXITSTATUS(status)) +
                      ": a sanitizer report; rerun the seed alone)";
        } else if (line[0] == 'F') {
            finding = line.substr(1);
        } else if (line[0] == 'C' || line[0] == 'H') {
            ++tally.computed;
            ++way.computed;
            if (line[0] == 'H') ++tally.held;
            if (line[0] == 'H') ++way.held;
        } else if (options.refusals) {
            ++refusals[first_kind][line.substr(1, 160)];
        }
        if (!range.empty()) {
            // The row of the range: computed where the CPU device made an
            // instance for it.
            Tally& ranged = ways[range];
            ++ranged.nets;
            const bool made = line.size() > 1 && (line[0] == 'C' || line[0] == 'H') && line[1] == 'r';
            if (made) ++ranged.computed;
            if (made && line[0] == 'H') ++ranged.held;
            if (!finding.empty()) ++ranged.findings;
        }
        if (!finding.empty()) {
            ++tally.findings;
            ++way.findings;
            ++findings;
            std::printf("== seed %ld (%s): %s\n%s\n", run.seed, first_kind.c_str(), finding.c_str(),
                        summary.c_str());
            std::fflush(stdout);
        }
        if (!options.list) return;
        const char verdict = !finding.empty() ? (line.empty() || WIFSIGNALED(status) ? 'D' : 'F')
                                              : line[0] == 'C' || line[0] == 'H' ? line[0] : 'R';
        listed[run.seed] = std::to_string(run.seed) + " " + first_kind + " " + verdict +
                           (outcomes.empty() ? "" : " " + outcomes) + (fed.empty() ? "" : " fed: " + fed);
        if (options.models) {
            for (size_t at = 0, end_of_line; at < summary.size(); at = end_of_line + 1) {
                end_of_line = std::min(summary.find('\n', at), summary.size());
                listed[run.seed] += "\n  " + summary.substr(at, end_of_line - at);
            }
        }
        for (auto at = listed.find(next_listed); at != listed.end(); at = listed.find(++next_listed)) {
            std::printf("%s\n", at->second.c_str());
            listed.erase(at);
        }
        std::fflush(stdout);
    };

    while (next < end || !running.empty()) {
        while (next < end && static_cast<int>(running.size()) < options.jobs) {
            int pipe_fds[2];
            if (pipe(pipe_fds) != 0) {
                std::perror("pipe");
                return 2;
            }
            std::fflush(stdout);
            const pid_t pid = fork();
            if (pid < 0) {
                std::perror("fork");
                return 2;
            }
            if (pid == 0) {
                close(pipe_fds[0]);
                JudgeInChild(next, options.kind, options.list, pipe_fds[1]);
            }
            close(pipe_fds[1]);
            running.push_back({pid, next, pipe_fds[0]});
            ++next;
        }
        int status = 0;
        const pid_t done = wait(&status);
        if (done < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = 0; i < running.size(); ++i) {
            if (running[i].pid == done) {
                finish(running[i], status);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }

    if (!options.quiet) {
        std::printf("%-24s %8s %9s %9s %9s\n", "first kind", "models", "computed", "held", "findings");
        Tally total;
        for (const auto& entry : tallies) {
            std::printf("%-24s %8ld %9ld %9ld %9ld\n", entry.first.c_str(), entry.second.nets, entry.second.computed,
                        entry.second.held, entry.second.findings);
            total.nets += entry.second.nets;
            total.computed += entry.second.computed;
            total.held += entry.second.held;
            total.findings += entry.second.findings;
        }
        std::printf("%-24s %8ld %9ld %9ld %9ld\n", "all", total.nets, total.computed, total.held, total.findings);
        std::printf("\n%8s %9s %9s %9s  %s\n", "models", "computed", "held", "findings", "fed");
        for (const auto& entry : ways) {
            std::printf("%8ld %9ld %9ld %9ld  %s\n", entry.second.nets, entry.second.computed, entry.second.held,
                        entry.second.findings, entry.first.c_str());
        }
    }
    for (const auto& kind : refusals) {
        for (const auto& reason : kind.second) {
            std::printf("refused %s x%ld: %s\n", kind.first.c_str(), reason.second, reason.first.c_str());
        }
    }
    return findings == 0 ? 0 : 1;
}
