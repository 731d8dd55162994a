#pragma once
// The particle players' catalogue (used as ParticleManager::ParticleType).
#include <cstdint>
#include <string_view>

namespace stampede {

enum class ParticleType : int32_t { test = 0 };

inline std::string_view ParticleTypeName(ParticleType type) {
    return type == ParticleType::test ? "test" : "?";
}

} // namespace stampede
