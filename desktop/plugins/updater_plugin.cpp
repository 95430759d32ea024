// The "updater" plug-in: check, download and install on a background thread, one job at a time.
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/background.hpp"
#include "desktop/log.hpp"
#include "desktop/updater.hpp"

namespace desktop {

namespace plugins {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::logger("desktop::updater");
}

// What the plug-in does in the background; one at a time.
enum class Job { None, Download, Install, InstallDownloaded };

const char* operation_of(Job job) {
    switch (job) {
        case Job::Download:
            return "updater:download";
        case Job::Install:
            return "updater:install";
        case Job::InstallDownloaded:
            return "updater:install_downloaded";
        case Job::None:
            break;
    }
    return "updater";
}

struct UpdaterState {
    UpdaterOptions options;
    std::unique_ptr<Updater> updater;
    std::mutex mutex;
    std::optional<UpdateOffer> offer;  // of the last check
    Job running = Job::None;
    std::vector<Responder> waiting;  // the calls waiting for the running job
    bool installed = false;
    bool closed = false;  // the run has ended: nothing more is kept on disk
    std::unique_ptr<DownloadedUpdate> downloaded;  // kept until installed or the run ends
    std::atomic<bool> stop{false};
    Background background;  // last: joined first

    ~UpdaterState() { stop.store(true); }

    // Joins `call` to the running job of the same kind, or starts `job` for it: true when the
    // caller must start it. A call while a job of another kind runs is refused.
    // `mutex` is held by the caller from its own checks on, so that a job that ends in between
    // is seen as ended, not started again.
    bool join_or_start(Job job, Responder call) {
        if (running == job) {
            waiting.push_back(std::move(call));
            return false;
        }
        if (running != Job::None) {
            call.reject(std::string(operation_of(job)) + " refused: " +
                        (running == Job::Download ? "an update is being downloaded"
                                                  : "an update is being installed"));
            return false;
        }
        running = job;
        waiting.push_back(std::move(call));
        return true;
    }

    void finish(const std::optional<std::string>& failure) {
        std::vector<Responder> calls;
        Job job;
        {
            std::lock_guard lock(mutex);
            calls.swap(waiting);
            job = std::exchange(running, Job::None);
        }
        for (auto& r : calls) {
            if (failure)
                r.reject(std::string(operation_of(job)) + " failed: " + *failure);
            else
                r.resolve_json("null");
        }
    }

    // The offer of the last check, or of a new one.
    std::optional<UpdateOffer> current_offer() {
        {
            std::lock_guard lock(mutex);
            if (offer) return offer;
        }
        return updater->check(&stop);
    }

    // Runs `work` for the running job in the background and settles its calls.
    void run(std::function<void()> work) {
        auto job = [this, work = std::move(work)] {
            try {
                work();
                finish(std::nullopt);
            } catch (const UpdateError& e) {
                logger()->warn("update failed: {}", log::escaped(e.what()));
                finish(std::string(e.what()));
            } catch (const std::exception&) {
                finish(std::string("unexpected failure"));
            }
        };
        try {
            background.run(std::move(job));
        } catch (const std::exception&) {
            finish(std::string("the work could not be started"));
        }
    }
};

nlohmann::json offer_json(const UpdateOffer& o) {
    return {{"available", true},
            {"version", o.version},
            {"currentVersion", o.current_version},
            {"notes", o.notes},
            {"date", o.pub_date.empty() ? nlohmann::json() : nlohmann::json(o.pub_date)}};
}

}  // namespace

Plugin updater(UpdaterOptions options) {
    auto state = std::make_shared<UpdaterState>();
    state->options = std::move(options);
    Plugin p;
    p.name = "updater";
    p.setup = [state](App& app) {
        if (state->options.current_version.empty())
            state->options.current_version = app.identity().version;
        state->updater = std::make_unique<Updater>(state->options);
    };
    p.shutdown = [state](App&) {
        std::unique_ptr<DownloadedUpdate> dropped;
        std::lock_guard lock(state->mutex);
        state->closed = true;
        dropped = std::move(state->downloaded);
    };
    p.operations["check"] = [state](App&, Call call) {
        state->background.run([state = state.get(), respond = call.respond]() mutable {
            try {
                auto offer = state->updater->check(&state->stop);
                {
                    std::lock_guard lock(state->mutex);
                    state->offer = offer;
                }
                if (offer)
                    respond.resolve_value(offer_json(*offer));
                else
                    respond.resolve_json("null");
            } catch (const UpdateError& e) {
                logger()->warn("update check failed: {}", log::escaped(e.what()));
                respond.reject(std::string("updater:check failed: ") + e.what());
            }
        });
    };
    // Download and installation in one step.
    p.operations["install"] = [state](App&, Call call) {
        {
            std::lock_guard lock(state->mutex);
            if (state->installed) {
                // Installed already; the restart is the page's to ask for.
                call.respond.resolve_json("null");
                return;
            }
            if (!state->join_or_start(Job::Install, call.respond)) return;
        }
        state->run([state = state.get()] {
            auto offer = state->current_offer();
            if (!offer) throw UpdateError("no newer version is available");
            state->updater->install(*offer, &state->stop);
            logger()->info("update to version {} installed", log::escaped(offer->version));
            std::unique_ptr<DownloadedUpdate> dropped;  // a separate download is of no use now
            std::lock_guard lock(state->mutex);
            state->installed = true;
            dropped = std::move(state->downloaded);
        });
    };
    p.operations["download"] = [state](App&, Call call) {
        {
            std::lock_guard lock(state->mutex);
            if (state->installed) {
                call.respond.reject("updater:download refused: an update is installed already");
                return;
            }
            if (state->running != Job::Download && state->downloaded &&
                (!state->offer || state->offer->version == state->downloaded->offer().version)) {
                call.respond.resolve_json("null");  // the last check's offer is waiting already
                return;
            }
            if (!state->join_or_start(Job::Download, call.respond)) return;
        }
        state->run([state = state.get()] {
            auto offer = state->current_offer();
            if (!offer) throw UpdateError("no newer version is available");
            auto package = state->updater->download(*offer, &state->stop);
            logger()->info("update to version {} downloaded", log::escaped(offer->version));
            std::unique_ptr<DownloadedUpdate> dropped;  // an earlier download, or this one late
            std::lock_guard lock(state->mutex);
            if (state->closed) throw UpdateError("the application is ending");
            dropped = std::exchange(state->downloaded, std::move(package));
        });
    };
    p.operations["install_downloaded"] = [state](App&, Call call) {
        {
            std::lock_guard lock(state->mutex);
            if (state->installed) {
                call.respond.resolve_json("null");
                return;
            }
            if (!state->downloaded && state->running != Job::InstallDownloaded) {
                call.respond.reject(
                    "updater:install_downloaded refused: no update package was downloaded");
                return;
            }
            if (!state->join_or_start(Job::InstallDownloaded, call.respond)) return;
        }
        state->run([state = state.get()] {
            std::unique_ptr<DownloadedUpdate> package;  // its folder goes whatever happens
            {
                std::lock_guard lock(state->mutex);
                package = std::move(state->downloaded);
            }
            if (!package) throw UpdateError("no update package was downloaded");
            state->updater->install(*package);
            logger()->info("update to version {} installed",
                           log::escaped(package->offer().version));
            std::lock_guard lock(state->mutex);
            state->installed = true;
        });
    };
    return p;
}

}  // namespace plugins

}  // namespace desktop
