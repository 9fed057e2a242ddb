#pragma once
// What a controller tells its user once a flow ends: the view shows it as a toast of that kind.

namespace velmora {

enum class NoticeKind { success, warning, error };

} // namespace velmora
