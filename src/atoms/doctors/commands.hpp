// The commands of the referring doctors' list. Every failure ends the call's task: a name that
// another doctor has already makes `doctors_create` and `doctors_update` fail, so the call is
// rejected and the interface can say so.
#pragma once

#include <string>
#include <vector>

#include "atoms/doctors/models.hpp"

namespace oru {

class App;

std::vector<Doctor> doctors_list(const App& app);
void doctors_create(const App& app, DoctorsCreateOrUpdate data);
void doctors_update(const App& app, DoctorsCreateOrUpdate data);
void doctors_delete(const App& app, std::string id);

}  // namespace oru

// In catalogue order: X(function, asynchronous, argument names...).
#define ORU_DOCTORS_COMMANDS(X)   \
    X(doctors_list, true)         \
    X(doctors_create, true, data) \
    X(doctors_update, true, data) \
    X(doctors_delete, true, id)
