#pragma once
// The display list plug-in: every screen with the part of it that windows may use.

#include "platform/plugins/plugins.h"

namespace velmora::runner {

class QtDisplayList : public plugins::DisplayList {
public:
    QCoro::Task<std::vector<plugins::DisplayInfo>> displays() override;
};

} // namespace velmora::runner
