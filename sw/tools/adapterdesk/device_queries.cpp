/*
 * Ties a port name to a registry instance by asking the queries for each friendly name in turn,
 * stopping at the first match.
 */
#include "device_queries.h"

#include "desk_text.h"

namespace desk {

std::optional<int> FindRegistryInstance(DeviceQueries& queries, const std::wstring& name) {
    for (int k = 0; k < kRegistryInstanceCount; ++k) {
        if (SameTrimmed(queries.InstanceFriendlyName(k), name)) return k;
    }
    return std::nullopt;
}

}  // namespace desk
