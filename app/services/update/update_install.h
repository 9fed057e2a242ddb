/*
 * Declares the coroutine that downloads, verifies and launches an installer, taking its parameters
 * by value so the task outlives its caller's variables.
 */
#pragma once
// The installation behind UpdateService::downloadAndInstallUpdate.

#include "services/update/update_service.h"

namespace velmora {

QCoro::Task<UpdateInstallResult> installUpdate(UpdateService::Dependencies dependencies,
                                               AppUpdateInfo release,
                                               UpdateService::ProgressCallback progress);

} // namespace velmora
