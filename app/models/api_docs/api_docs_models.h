#pragma once
// The whole documentation model in one include.

#include "models/api_docs/api_auth_config.h"
#include "models/api_docs/api_date_time.h"
#include "models/api_docs/api_docs_clock.h"
#include "models/api_docs/api_docs_entries.h"
#include "models/api_docs/api_docs_fields.h"
#include "models/api_docs/api_documentation_project.h"
#include "models/api_docs/api_request_definition.h"
