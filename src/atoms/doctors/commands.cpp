/*
 * Each command hands the app's pool and its argument to the matching doctors service. It adds
 * nothing of its own, so results and thrown failures reach the caller unchanged.
 */
#include "atoms/doctors/commands.hpp"

#include "atoms/doctors/services.hpp"
#include "core/state.hpp"

namespace oru {

std::vector<Doctor> doctors_list(const App& app) {
    return list_doctors(app.pool());
}

void doctors_create(const App& app, DoctorsCreateOrUpdate data) {
    create_doctor(app.pool(), data);
}

void doctors_update(const App& app, DoctorsCreateOrUpdate data) {
    update_doctor(app.pool(), data);
}

void doctors_delete(const App& app, std::string id) {
    delete_doctor(app.pool(), id);
}

}  // namespace oru
