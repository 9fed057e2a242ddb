#pragma once
// The release check as the main screen uses it; the updater implements it.

#include "models/update_check_result.h"

#include <QCoro/QCoroTask>

namespace velmora {

class UpdateService {
public:
    virtual ~UpdateService() = default;
    // Fails when the release record cannot be fetched or read.
    virtual QCoro::Task<UpdateCheckResult> checkForUpdates() = 0;
};

} // namespace velmora
