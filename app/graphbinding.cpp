// graphbinding.cpp - the plot library's two exports.
#include "graphbinding.h"

#include <bit>

namespace velmora {

// Calls two functions of a plot library that is loaded at run time. Each method asks the library
// binding for its export by name at every call, casts the address to a typed function pointer and
// passes the arguments on. An absent library or export yields nullopt, so callers go on without a
// plot or value.
GraphBinding::GraphBinding(std::vector<std::filesystem::path> folders) : library_(kGraphFileName, std::move(folders))
{
}

std::optional<std::int16_t> GraphBinding::graph(GdiDC *dc, std::int16_t width, std::int16_t height,
                                                std::int32_t sampleRate, std::int32_t centreFrequency,
                                                const Coefficients &c, bool logAxis)
{
    void *address = library_.function("GRAPH");
    if (!address) return std::nullopt;
    const auto graph_ = std::bit_cast<GraphFn>(address);
    // The axis mode travels as a 16-bit integer: -1 for logarithmic, 0 otherwise.
    return graph_(dc, width, height, sampleRate, centreFrequency, c.b0, c.b1, c.b2, c.a1, c.a2,
                  static_cast<std::int16_t>(logAxis ? -1 : 0));
}

std::optional<double> GraphBinding::power(double base, double exponent)
{
    void *address = library_.function("POWER");
    if (!address) return std::nullopt;
    return std::bit_cast<PowerFn>(address)(base, exponent);
}

}  // namespace velmora
