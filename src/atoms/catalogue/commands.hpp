// The test catalogue's commands, as the interface calls them, and their place in the one
// command list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atoms/catalogue/models.hpp"
#include "core/state.hpp"
#include "utils/types.hpp"

namespace oru {

// A failure ends the call's task (the failure hook records it).
PaginatedResponse<TestList> tests_list(const App& app, std::int32_t page, std::string search,
                                       TestsSortOrder sort_by);
std::vector<TestCore> tests_list_all(const App& app);
Test tests_retrieve(const App& app, std::string id);  // an unknown id is a failure too
TestsStatistics tests_statistics(const App& app);

// Write commands answer null whether or not anything was stored: a failed statement is
// dropped without a trace. Only a failure to clear a test's former parameters ends the task.
void tests_create(const App& app, TestsCreateOrUpdate data);
void tests_create_many(const App& app, std::vector<TestsCreateOrUpdate> data);
void tests_update(const App& app, TestsCreateOrUpdate data);
void tests_delete(const App& app, std::string id);  // never ends the task

}  // namespace oru

// X(function, asynchronous, declared argument names...) in catalogue order, each with its
// failure course: A = a failure ends the call's task and the failure hook records it;
// N = a failed statement is dropped and the answer is null; N/A = N, except that a failure to
// clear a test's former parameters takes course A.
#define ORU_CATALOGUE_COMMANDS(X)                        \
    X(tests_list, true, page, search, sort_by) /* A */   \
    X(tests_list_all, true)                    /* A */   \
    X(tests_retrieve, true, id)                /* A */   \
    X(tests_create, true, data)                /* N/A */ \
    X(tests_create_many, true, data)           /* N/A */ \
    X(tests_update, true, data)                /* N/A */ \
    X(tests_delete, true, id)                  /* N */   \
    X(tests_statistics, true)                  /* A */
