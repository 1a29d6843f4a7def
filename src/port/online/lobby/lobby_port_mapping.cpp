// The hosted game's port mapping: one start task and one renewal task at a
// time on workers, collected by a zero wait on the host's thread, renewed at
// half the lifetime, and removal tasks that the destructor waits for.

#include "online_lobby_host.h"

#include "lan_socket.h"

namespace tovik {

namespace {

std::string hosting_notice(std::uint16_t port, const char* why) {
    return "Connection: hosting on UDP " + std::to_string(port) + " (" + why + ")";
}

// Names the internal port, the one a manual forward has to reach, and not the external port, which
// a failed mapping may not have.
std::string failed_notice(const online::PortMapping& mapping) {
    return "Connection: port mapping failed - see the port-forward guide (UDP " +
           std::to_string(mapping.internal_port) + ")";
}

}  // namespace

// Affects later starts only: a task already running holds its own copy of the options it began
// with.
void OnlineLobbyHost::set_port_mapping(bool enabled, bool loopback,
                                       online::PortMapOptions options) {
    portmap_enabled_ = enabled;
    portmap_loopback_ = loopback;
    portmap_options_ = std::move(options);
}

// Begins mapping the hosted port and returns at once; portmap_poll collects the outcome. The two
// early exits still post a notice, so the player learns the port when no mapping is attempted.
void OnlineLobbyHost::portmap_start(std::uint16_t port) {
    if (!portmap_enabled_) {
        post_connection_notice(
            hosting_notice(port, "port mapping off - see the port-forward guide"));
        return;
    }
    if (portmap_loopback_ && (portmap_options_.gateway >> 24) != 127) {
        push_log_line(
            "online: port mapping (UPnP / PCP / NAT-PMP) skipped: the game socket is "
            "bound to loopback (--lan-address)");
        post_connection_notice(hosting_notice(port, "loopback - no port mapping"));
        return;
    }
    // The previous mapping must be handed to a removal task before portmap_task_ is overwritten,
    // or its forward would be left behind. A held renewal needs no test of its own, because one is
    // started only while port_mapping_ is ok.
    if (portmap_task_.held() || (port_mapping_ && port_mapping_->ok)) {
        portmap_release();
    }
    push_log_line("online: port mapping: asking the router to forward UDP port " +
                  std::to_string(port) + " (" + online::describe_method_order(portmap_options_) +
                  "; online_upnp=1, port-only)");
    // The worker gets copies of the port and options and collects its log lines in the result. It
    // never touches the host's members; portmap_poll writes the lines out later on the host's
    // thread.
    portmap_task_ = online::BackgroundTask<PortMapResult>([port, options = portmap_options_] {
        PortMapResult result;
        result.mapping = online::map_udp_port(
            port, options, [&result](const std::string& line) { result.log.push_back(line); });
        return result;
    });
}

// Meant to be called repeatedly, as it does not wait for a running task. A finished start task is
// handled first and ends the call, so a renewal is looked at on a later call at the earliest.
void OnlineLobbyHost::portmap_poll() {
    // The endpoint is sent again only while this machine is hosting the current game; a mapping
    // that completes after the game has ended is stored without telling the server.
    const auto resend_endpoint = [this] {
        if (game_current() && lan_session != nullptr && lan_session->is_hosting()) {
            send_host_endpoint();
        }
    };
    if (portmap_task_.ready()) {
        PortMapResult result = portmap_task_.take();
        for (const auto& line : result.log) {
            push_log_line("online: port mapping: " + line);
        }
        port_mapping_ = result.mapping;
        // The lifetime is counted from the moment the result is collected here, not from when the
        // worker finished, so a late poll delays the renewal by the same amount.
        port_mapping_time_ms_ = now_ms();
        const online::PortMapping& mapping = *port_mapping_;
        if (mapping.ok) {
            const std::string method = online::port_map_method_name(mapping.method);
            std::string line = "online: port mapping: " + method + ": the gateway " +
                               mapping.gateway + " forwards UDP ";
            if (!mapping.external_address.empty()) {
                line += mapping.external_address + ":";
            }
            line += std::to_string(mapping.external_port) + " to " +
                    lan::format_endpoint({mapping.local_address, mapping.internal_port});
            if (mapping.lifetime != 0) {
                line += " (lifetime " + std::to_string(mapping.lifetime) + " s, renewed at half)";
            }
            push_log_line(line);
            post_connection_notice("Connection: " + method + " mapped ext port " +
                                   std::to_string(mapping.external_port));
            resend_endpoint();
        } else {
            push_log_line("online: port mapping failed (" + mapping.error +
                          "); joiners outside this network need a manual port forward of UDP " +
                          std::to_string(mapping.internal_port) +
                          " (the port-forward guide) or the relay");
            post_connection_notice(failed_notice(mapping));
        }
        return;
    }
    // Not ready covers two cases, no renewal at all and one still running; the held() test below
    // tells them apart and prevents a second renewal beside the first.
    if (!renewal_task_.ready()) {
        // Half the lifetime in milliseconds is seconds times 500: a lifetime of 7200 s is renewed
        // after 3,600,000 ms, one hour. The cast to 64 bits comes before the multiplication so
        // that a very long lifetime cannot overflow. Mappings with lifetime 0 and UPnP mappings
        // are not renewed.
        if (port_mapping_ && port_mapping_->ok && port_mapping_->lifetime != 0 &&
            port_mapping_->method != online::PortMapMethod::upnp && !renewal_task_.held() &&
            now_ms() >=
                port_mapping_time_ms_ + static_cast<std::int64_t>(port_mapping_->lifetime) * 500) {
            push_log_line("online: port mapping: renewing the " +
                          online::port_map_method_name(port_mapping_->method) + " mapping of UDP " +
                          std::to_string(port_mapping_->external_port));
            renewal_task_ = online::BackgroundTask<online::PortMapping>(
                [mapping = *port_mapping_, options = portmap_options_] {
                    return online::renew_port_mapping(mapping, options);
                });
        }
        return;
    }
    online::PortMapping renewed = renewal_task_.take();
    port_mapping_time_ms_ = now_ms();
    // Compared before port_mapping_ is overwritten. A router may grant another external port on
    // renewal, and joiners then need the new endpoint.
    const bool port_changed =
        !port_mapping_ || port_mapping_->external_port != renewed.external_port;
    // A failed renewal is stored as well. Its ok is false, which stops further renewals and leaves
    // portmap_release no forward to remove.
    port_mapping_ = renewed;
    if (renewed.ok) {
        push_log_line("online: port mapping: " + online::port_map_method_name(renewed.method) +
                      " renewed: UDP " + std::to_string(renewed.external_port) + ", lifetime " +
                      std::to_string(renewed.lifetime) + " s");
        if (port_changed) {
            resend_endpoint();
        }
        return;
    }
    push_log_line("online: port mapping: " + renewed.error +
                  "; joiners outside this network need a manual port forward of UDP " +
                  std::to_string(renewed.internal_port) + " or the relay");
    post_connection_notice(failed_notice(renewed));
    // After a failure the endpoint is sent whether or not the port changed, since the mapping it
    // described can no longer be relied on.
    resend_endpoint();
}

// Hands the removal to worker tasks, so the host's thread does not wait for the router here. The
// options are copied because set_port_mapping may replace them before a removal runs.
void OnlineLobbyHost::portmap_release() {
    const online::PortMapOptions options = portmap_options_;
    if (portmap_task_.held()) {
        // A start task cannot be cancelled, so it is moved into the removal task, which waits for
        // its result and then removes that mapping. The lambda is mutable because take() changes
        // the captured task.
        release_tasks_.emplace_back([held = std::move(portmap_task_), options]() mutable {
            const PortMapResult result = held.take();
            online::release_port_mapping(result.mapping, options);
            return true;
        });
        push_log_line(
            "online: port mapping: the mapping still in progress is removed when it "
            "completes");
    }
    if (renewal_task_.held()) {
        // The old mapping travels along as a fallback: if the renewal fails, the earlier forward
        // may still be in force on the router, so that one is removed instead.
        release_tasks_.emplace_back([held = std::move(renewal_task_),
                                     stored = port_mapping_.value_or(online::PortMapping{}),
                                     options]() mutable {
            const online::PortMapping renewed = held.take();
            online::release_port_mapping(renewed.ok ? renewed : stored, options);
            return true;
        });
        push_log_line(
            "online: port mapping: the renewal still in progress is followed by the "
            "removal");
        // Returning here keeps the block below from queuing a second removal of the same mapping.
        port_mapping_.reset();
        return;
    }
    if (port_mapping_) {
        if (port_mapping_->ok) {
            release_tasks_.emplace_back([mapping = *port_mapping_, options] {
                online::release_port_mapping(mapping, options);
                return true;
            });
            push_log_line("online: port mapping: removing the " +
                          online::port_map_method_name(port_mapping_->method) + " forward of UDP " +
                          std::to_string(port_mapping_->external_port));
        }
        // Clearing the value makes a repeated release do nothing; a failed mapping is dropped here
        // without a request to the router.
        port_mapping_.reset();
    }
}

}  // namespace tovik
