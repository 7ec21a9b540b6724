// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin's cost in a host of our own on lilv, side by side with two
// peers on the same signal, block size and machine: x42-eq's fil4 (stereo,
// one section on) and the LSP parametric equaliser (x16 stereo, one bell
// band on, IIR). And the floor: the recursion's chain of dependent x87
// operations alone, two chains side by side as the stereo loop runs them.
//
//   bench_lv2 [--seconds S] [--block N] [--rounds R]
//
// Each plugin runs the whole signal once a round, the plugins in turn, and
// its best round counts. A peer not installed is skipped, with a line.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchsignal.h"
#include "filterkernel.h"
#include "sectionprocessor.h"
#include "tessaro12.h"
#include "x87step.h"

namespace {

using Clock = std::chrono::steady_clock;

// The one rate for the hosts, the bare processor, the coefficient designs and the frame count. It
// is cast to float for the options and to int32_t for CALCOLO_COEF, and 48000 is exact in both.
constexpr double kRate = 48000;

struct Options {
    double seconds = 600;
    uint32_t block = 256;
    int rounds = 3;
};

// Reads the arguments as key and value pairs. An unknown key is passed over together with its
// value, and a last key without a value ends the loop, so the defaults stay for whatever was not
// given.
Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--seconds") o.seconds = std::atof(argv[i + 1]);
        if (key == "--block") o.block = static_cast<uint32_t>(std::atoi(argv[i + 1]));
        if (key == "--rounds") o.rounds = std::atoi(argv[i + 1]);
    }
    return o;
}

// URIs to numbers, as a host maps them.
class UridMap {
public:
    // The handle passed to plugins is this object's own address, so the map has to stay where it
    // is and outlive the hosts; main declares it before them.
    UridMap() : map_{this, &UridMap::mapOne} {}
    LV2_URID_Map *feature() { return &map_; }
    // The host asks through the same function as the plugins, so both sides get the same number
    // for a URI.
    LV2_URID id(const char *uri) { return mapOne(this, uri); }

private:
    static LV2_URID mapOne(LV2_URID_Map_Handle handle, const char *uri) {
        auto &ids = static_cast<UridMap *>(handle)->ids_;
        // The number is the size before insertion plus one: the first URI gets 1, the second 2,
        // and 0 is left to mean no URID. A URI seen before keeps its first number, since
        // try_emplace leaves an existing entry alone.
        const auto it = ids.try_emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first;
        return it->second;
    }
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_;
};

// One plugin to measure, velmora12 itself included. Settings are keyed by port symbol and given in
// that plugin's own units; a symbol that matches no control port has no effect.
struct Peer {
    std::string name, uri;
    std::map<std::string, float> settings;
};

// One plugin instance with every port connected: controls at their defaults
// unless set, atom ports to sequences emptied before each block.
class Host {
public:
    // Hands over the features, instantiates, then connects control and atom ports; audio ports are
    // only noted here and connected in run(). When instantiation fails it returns early with a
    // null instance_, which valid() reports and the destructor tolerates.
    Host(LilvWorld *world, const LilvPlugin *plugin, UridMap &urids, uint32_t block, const Peer &peer)
        : plugin_(plugin) {
        const int32_t blockLength = static_cast<int32_t>(block);
        const float rate = static_cast<float>(kRate);
        const LV2_URID intType = urids.id(LV2_ATOM__Int), floatType = urids.id(LV2_ATOM__Float);
        // The entries hold the addresses of members, not values, so the object must not move while
        // the instance lives: copying is deleted, and main keeps each host behind a unique_ptr.
        // The last entry, with key 0 and a null value, ends the array.
        options_ = {
            {LV2_OPTIONS_INSTANCE,
             0,
             urids.id(LV2_BUF_SIZE__maxBlockLength),
             sizeof(int32_t),
             intType,
             &blockLength_},
            {LV2_OPTIONS_INSTANCE,
             0,
             urids.id(LV2_BUF_SIZE__minBlockLength),
             sizeof(int32_t),
             intType,
             &one_},
            {LV2_OPTIONS_INSTANCE,
             0,
             urids.id(LV2_BUF_SIZE__nominalBlockLength),
             sizeof(int32_t),
             intType,
             &blockLength_},
            {LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &rate_},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        // These two have to be written before lilv_plugin_instantiate, because a plugin may read
        // the options through their pointers during that call.
        blockLength_ = blockLength;
        rate_ = rate;
        mapFeature_ = {LV2_URID__map, urids.feature()};
        optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
        boundedFeature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        // The feature list is an array of pointers ended by a null, and it too points into this
        // object.
        features_ = {&mapFeature_, &optionsFeature_, &boundedFeature_, nullptr};
        sequenceType_ = urids.id(LV2_ATOM__Sequence);
        chunkType_ = urids.id(LV2_ATOM__Chunk);

        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        // Sized once for all ports, and indexed by port number. The plugin later holds pointers to
        // single elements, so the vector must not grow or shrink afterwards.
        controls_.assign(ports, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, controls_.data());
        instance_ = lilv_plugin_instantiate(plugin, kRate, features_.data());
        if (instance_ == nullptr) return;
        LilvNode *audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
        LilvNode *control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
        LilvNode *atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode *input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort *port = lilv_plugin_get_port_by_index(plugin, i);
            const bool in = lilv_port_is_a(plugin, port, input);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            if (lilv_port_is_a(plugin, port, audio)) {
                (in ? audioIn_ : audioOut_).push_back(i);
            } else if (lilv_port_is_a(plugin, port, control)) {
                // lilv gives NaN as the default of a port that declares none; it becomes 0 before
                // the peer's own setting, if there is one, replaces it.
                if (std::isnan(controls_[i])) controls_[i] = 0;
                if (const auto it = peer.settings.find(symbol); it != peer.settings.end())
                    controls_[i] = it->second;
                // Output controls are connected as well, so a plugin that reports a meter or a
                // latency has a slot to write to.
                lilv_instance_connect_port(instance_, i, &controls_[i]);
            } else if (lilv_port_is_a(plugin, port, atom)) {
                // An array of 64-bit words gives the 8-byte alignment that atoms need. The buffer
                // is a separate allocation, so its address stays valid for the port even when
                // atoms_ grows and moves its entries.
                atoms_.push_back({i, in, std::make_unique<uint64_t[]>(kAtomBytes / 8)});
                lilv_instance_connect_port(instance_, i, atoms_.back().buffer.get());
            } else {
                lilv_instance_connect_port(instance_, i, nullptr);
            }
        }
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(atom);
        lilv_node_free(input);
        // Each output buffer holds one block of the size given here, so run() must not be called
        // with a larger one.
        out_.assign(2, std::vector<float>(block));
        lilv_instance_activate(instance_);
    }
    ~Host() {
        if (instance_ == nullptr) return;
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // The signal is stereo, so an instance without exactly two audio inputs is turned down as well
    // as one that failed to load.
    [[nodiscard]] bool valid() const { return instance_ != nullptr && audioIn_.size() == 2; }

    // Runs frames of the two channels block by block; seconds taken.
    double run(const std::vector<float> &left, const std::vector<float> &right, uint32_t block) {
        const std::size_t frames = left.size();
        const auto start = Clock::now();
        for (std::size_t at = 0; at < frames; at += block) {
            // The last block may be shorter: 600 frames in blocks of 256 run as 256, 256 and 88.
            // That is why the options announce a minimum block length of 1.
            const auto n = static_cast<uint32_t>(std::min<std::size_t>(block, frames - at));
            // The inputs are connected straight into the signal, which spares a copy that would
            // count in the timing. The outputs go to the same two buffers each time, so only the
            // last block's output is left afterwards.
            lilv_instance_connect_port(instance_, audioIn_[0], const_cast<float *>(left.data() + at));
            lilv_instance_connect_port(instance_, audioIn_[1], const_cast<float *>(right.data() + at));
            lilv_instance_connect_port(instance_, audioOut_[0], out_[0].data());
            lilv_instance_connect_port(instance_, audioOut_[1], out_[1].data());
            for (auto &a : atoms_) resetSequence(a);
            lilv_instance_run(instance_, n);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Start of the last block that ran. Subtracting 1 first matters when the length is a
        // multiple of the block: 512 frames at 256 give 511 / 256 * 256 = 256, where 512 / 256 *
        // 256 would point past the end.
        const std::size_t last = (frames - 1) / block * block;
        change_ = 0;
        for (std::size_t i = last; i < frames; ++i)
            change_ = std::max(change_, std::fabs(out_[0][i - last] - left[i]));
        return seconds;
    }

    // The largest change of a sample in the last block: a plugin that does
    // no work would show none.
    [[nodiscard]] float change() const { return change_; }

private:
    static constexpr std::size_t kAtomBytes = 8192;
    struct AtomPort {
        uint32_t index;
        bool input;
        std::unique_ptr<uint64_t[]> buffer;
    };

    // Needed before each block, since a plugin overwrites the header of its output sequence. An
    // input is given a body with no events; an output is marked as a chunk whose size, 8192 - 8 =
    // 8184 bytes, tells the plugin how much room it has.
    void resetSequence(AtomPort &a) const {
        auto *seq = reinterpret_cast<LV2_Atom_Sequence *>(a.buffer.get());
        seq->body.unit = 0;
        seq->body.pad = 0;
        if (a.input) {
            seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
            seq->atom.type = sequenceType_;
        } else {
            seq->atom.size = kAtomBytes - sizeof(LV2_Atom);
            seq->atom.type = chunkType_;
        }
    }

    const LilvPlugin *plugin_;
    LilvInstance *instance_ = nullptr;
    std::vector<float> controls_;
    std::vector<uint32_t> audioIn_, audioOut_;
    std::vector<AtomPort> atoms_;
    std::vector<std::vector<float>> out_;
    std::vector<LV2_Options_Option> options_;
    int32_t blockLength_ = 0, one_ = 1;
    float rate_ = 0;
    LV2_Feature mapFeature_{}, optionsFeature_{}, boundedFeature_{};
    std::vector<const LV2_Feature *> features_;
    LV2_URID sequenceType_ = 0, chunkType_ = 0;
    float change_ = 0;
};

// The floor: two independent recursions of the engine's x87 step, with no
// sample read, written or kept: what the stereo loop cannot go below.
double floorSeconds(std::size_t frames) {
    // The coefficients are designed from the same frequency, width and gain that main sets on
    // velmora12. The loop counts down before it tests, so frames must be at least 1.
    tessaro12::Section c{};
    CALCOLO_COEF(1000, static_cast<int32_t>(kRate), -12, 100, &c.b0, &c.b1, &c.b2, &c.a1, &c.a2);
    // One constant serves as the present and both earlier inputs, so no input history has to be
    // shifted.
    alignas(4) float x = 0.03f;
    long double y = 0;
    // Four zeros are loaded first, two past outputs for each chain. Each step pushes a new output
    // and ffree drops the oldest, so the depth stays at four. At the end three pops keep only the
    // newest value, which is stored in y and leaves the x87 stack empty.
    const auto start = Clock::now();
    asm volatile(
        "fldz\n\t fldz\n\t fldz\n\t fldz\n"
        "1:\n\t"
        TESSARO12_STEP_WITH("fmuls", "%[c]", "(%[x])", "(%[x])", "(%[x])", "3", "4")
        "ffree %%st(4)\n\t"
        TESSARO12_STEP_WITH("fmuls", "%[c]", "(%[x])", "(%[x])", "(%[x])", "3", "4")
        "ffree %%st(4)\n\t"
        "decq %[n]\n\t jnz 1b\n\t"
        "fstp %%st(1)\n\t fstp %%st(1)\n\t fstp %%st(1)\n\t fstpt %[y]\n\t"
        : [n] "+r"(frames), [y] "=m"(y)
        : [c] "r"(&c), [x] "r"(&x)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!(y == y)) std::puts("");  // keeps y alive
    return seconds;
}

// The processor alone over the signal, then over as long a silence after
// it, with the slowest decay the presets have (the 50 Hz hum cut): ns a
// frame for each. A state that decayed into the x87's denormals would show
// here as silence costing more than sound.
std::pair<double, double> signalThenSilence(const std::vector<float> &left, const std::vector<float> &right,
                                            uint32_t block) {
    // One processor serves both passes, so the silence starts from the state the signal left
    // behind.
    velmora::lv2::SectionProcessor p(kRate, 2);
    velmora::lv2::Controls c;
    c.freq = 50;
    c.width = 10;
    c.gain = -24;
    std::vector<float> outL(block), outR(block);
    float *const out[2] = {outL.data(), outR.data()};
    // With step 1 the pass walks through the signal; with step 0 it reads the same block again and
    // again, so one block of zeros is enough for any length of silence. Only whole blocks are run:
    // the default 28,800,000 frames make 112,500 of 256.
    const auto pass = [&](const float *l, const float *r, std::size_t step) {
        const auto start = Clock::now();
        for (std::size_t at = 0; at + block <= left.size(); at += block) {
            const float *const in[2] = {l + at * step, r + at * step};
            p.run(in, out, block, c);
        }
        return std::chrono::duration<double>(Clock::now() - start).count() /
               static_cast<double>(left.size()) * 1e9;
    };
    // Kept as a statement of its own so that the signal surely runs before the silence.
    const double sound = pass(left.data(), right.data(), 1);
    const std::vector<float> silence(block, 0.0f);
    return {sound, pass(silence.data(), silence.data(), 0)};
}

// The slowest coefficient design run() may do, over a sweep of the ports'
// ranges at 48 kHz (each setting's best of 7, so that a preemption does not
// count): what a change of setting adds to one block.
double slowestDesignMicroseconds() {
    double slowest = 0;
    for (int f = 20; f <= 18000; f = f * 11 / 10 + 1) {
        // The + 1 keeps integer growth from stalling: 1 * 3 / 2 is still 1, but with it the widths
        // go 1, 2, 4, 7, 11.
        for (int w = 1; w <= 32767; w = w * 3 / 2 + 1) {
            for (int g = -24; g <= 24; g += 3) {
                if (g == 0) continue;
                double best = 1;
                for (int k = 0; k < 7; ++k) {
                    double b0, b1, b2, a1, a2;
                    const auto start = Clock::now();
                    CALCOLO_COEF(f,
                                 static_cast<int32_t>(kRate),
                                 static_cast<int16_t>(g),
                                 static_cast<int16_t>(w),
                                 &b0,
                                 &b1,
                                 &b2,
                                 &a1,
                                 &a2);
                    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
                }
                slowest = std::max(slowest, best);
            }
        }
    }
    return slowest * 1e6;
}

std::vector<float> channel(std::size_t frames, uint32_t seed) {
    std::vector<float> out(frames);
    // The signal is made in pieces of 2^20 frames, each with the next seed, so the 16-bit copy
    // stays small. Dividing by 32768 brings the samples into -1 up to just under 1.
    constexpr std::size_t kPiece = 1 << 20;
    for (std::size_t done = 0; done < frames; done += kPiece) {
        const std::size_t n = std::min(kPiece, frames - done);
        const std::vector<int16_t> piece = velmora::bench::toneInNoise(n, seed++, 0.0712);
        for (std::size_t i = 0; i < n; ++i) out[done + i] = static_cast<float>(piece[i]) / 32768.0f;
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    const Options o = parse(argc, argv);
    const auto frames = static_cast<std::size_t>(o.seconds * kRate);
    // The default length takes 28 pieces a channel, seeds 1 to 28 on the left and 1000 to 1027 on
    // the right, so the channels share no seed.
    const std::vector<float> left = channel(frames, 1), right = channel(frames, 1000);

    LilvWorld *world = lilv_world_new();
    lilv_world_load_all(world);
    // lilv expects a bundle's URI to end in a slash, hence the one appended to the path.
    LilvNode *bundle = lilv_new_file_uri(world, nullptr, VELMORA_LV2_BUNDLE "/");
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    const LilvPlugins *all = lilv_world_get_all_plugins(world);
    UridMap urids;

    // velmora12 has to come first, as the later ratios take index 0 for it. The settings describe
    // one cut in different units: a width of 100 at 1000 Hz is a Q of 10, and -12 dB is a linear
    // gain of 10^(-12/20) = 0.251189.
    const std::vector<Peer> peers = {
        {"velmora12 (stereo)",
         "urn:velmora12:lv2:section-stereo",
         {{"freq", 1000}, {"width", 100}, {"gain", -12}, {"exact16", 0}}},
        {"x42-eq fil4 (stereo, one section)",
         "http://gareus.org/oss/lv2/fil4#stereo",
         {{"enable", 1},
          {"HighPass", 0},
          {"LowPass", 0},
          {"LSsec", 0},
          {"sec1", 1},
          {"freq1", 1000},
          {"q1", 10},
          {"gain1", -12},
          {"sec2", 0},
          {"sec3", 0},
          {"sec4", 0},
          {"HSsec", 0}}},
        {"LSP para EQ x16 (stereo, one band)",
         "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
         {{"enabled", 1},
          {"mode", 0},
          {"fft", 0},
          {"ft_0", 1},
          {"fm_0", 0},
          {"f_0", 1000},
          {"g_0", 0.251189f},
          {"q_0", 10}}},
    };
    std::vector<std::unique_ptr<Host>> hosts;
    std::vector<std::string> names;
    for (const Peer &p : peers) {
        LilvNode *uri = lilv_new_uri(world, p.uri.c_str());
        const LilvPlugin *plugin = lilv_plugins_get_by_uri(all, uri);
        lilv_node_free(uri);
        if (plugin == nullptr) {
            std::printf("%-36s skipped: not installed\n", p.name.c_str());
            continue;
        }
        auto host = std::make_unique<Host>(world, plugin, urids, o.block, p);
        if (!host->valid()) {
            std::printf("%-36s skipped: cannot be instantiated\n", p.name.c_str());
            continue;
        }
        // Hosts and names grow together, so an index means the same plugin in both even after a
        // peer was skipped.
        hosts.push_back(std::move(host));
        names.push_back(p.name);
    }
    // If velmora12 was skipped, a peer sits at index 0 and every ratio would be against the wrong
    // plugin. The test for empty comes first because names[0] needs an element.
    if (hosts.empty() || names[0].rfind("velmora12", 0) != 0) {
        std::puts("the plugin itself cannot be run");
        return 1;
    }

    std::vector<double> best(hosts.size(), 1e300);
    double floor = 1e300;
    for (int round = 0; round < o.rounds; ++round) {
        // The same instances run in each round, so filter state carries over from one round to the
        // next. The floor is timed within the round too, over the same number of frames.
        for (std::size_t i = 0; i < hosts.size(); ++i)
            best[i] = std::min(best[i], hosts[i]->run(left, right, o.block));
        floor = std::min(floor, floorSeconds(frames));
    }

    std::printf("%.0f s of %.0f Hz stereo, blocks of %u frames, best of %d rounds\n",
                o.seconds,
                kRate,
                o.block,
                o.rounds);
    double cheaperPeer = 1e300;
    for (std::size_t i = 1; i < hosts.size(); ++i) cheaperPeer = std::min(cheaperPeer, best[i]);
    // For example, 1.44 s for the default 28,800,000 frames is 50 ns a frame, and 600 / 1.44 gives
    // 417 times real time.
    for (std::size_t i = 0; i < hosts.size(); ++i)
        std::printf("%-36s %8.3f s  %6.2f ns/frame  %7.0fx real time  (changes samples by up to %.4f)\n",
                    names[i].c_str(),
                    best[i],
                    best[i] / static_cast<double>(frames) * 1e9,
                    o.seconds / best[i],
                    static_cast<double>(hosts[i]->change()));
    std::printf("%-36s %8.3f s  %6.2f ns/frame\n",
                "floor (two x87 chains, no memory)",
                floor,
                floor / static_cast<double>(frames) * 1e9);
    // Without a peer cheaperPeer is still 1e300, so the ratio is printed only when there is one.
    if (hosts.size() > 1) std::printf("velmora12 / cheaper peer: %.2f\n", best[0] / cheaperPeer);
    std::printf("velmora12 / floor: %.2f\n", best[0] / floor);
    const auto [sound, silence] = signalThenSilence(left, right, o.block);
    std::printf(
        "velmora12's processor, 50 Hz hum cut: %.2f ns/frame on the signal, %.2f ns/frame on as long a "
        "silence after it (%.2f)\n",
        sound,
        silence,
        silence / sound);
    // The block's duration is the time the design has to fit into along with the filtering: 256
    // frames at 48000 Hz last 5333 us.
    std::printf("slowest coefficient design in run(): %.2f us (a block of %u frames lasts %.0f us)\n",
                slowestDesignMicroseconds(),
                o.block,
                o.block / kRate * 1e6);
    // The instances have to be freed before the world they came from; left to the end of main,
    // their destructors would run after lilv_world_free.
    hosts.clear();
    lilv_world_free(world);
    return 0;
}
