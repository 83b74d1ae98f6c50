// The scheduler of every device's timed events, and the service that brings
// the devices up to the machine's clock at its safe points, running the
// program's interrupt handlers as their interrupts come.
//
// A safe point (a poll, a port access, enable) calls service().  It walks
// the events that are due in time order: each time it brings every device
// that sounds to the next event (or to now), fires the events due then, and
// runs the handlers that the controller and the interrupt flag let through,
// one after another.  While a handler runs the devices stay at the moment
// its interrupt came, so what the handler does to them (a device's next
// block of sound) takes effect there, and the service does nothing when the
// handler reaches a safe point itself: handlers never nest.
#include <algorithm>

#include "internal.h"

namespace vpc {

// --- the scheduler --------------------------------------------------------------------
void Scheduler::schedule(Device* device, int id, int64_t at) {
    for (Event& e : events_)
        if (e.device == device && e.id == id) {
            e.at = at;
            e.order = order_++;
            update_next();
            return;
        }
    events_.push_back(Event{at, order_++, device, id});
    update_next();
}

void Scheduler::cancel(Device* device, int id) {
    events_.erase(std::remove_if(events_.begin(), events_.end(),
                                 [&](const Event& e) { return e.device == device && e.id == id; }),
                  events_.end());
    update_next();
}

int64_t Scheduler::when(const Device* device, int id) const {
    for (const Event& e : events_)
        if (e.device == device && e.id == id) return e.at;
    return INT64_MAX;
}

int64_t Scheduler::next_after(int64_t t) const {
    int64_t n = INT64_MAX;
    for (const Event& e : events_)
        if (e.at > t && e.at < n) n = e.at;
    return n;
}

void Scheduler::update_next() {
    next_ = INT64_MAX;
    for (const Event& e : events_) next_ = std::min(next_, e.at);
}

// One at a time, the earliest first: an event may schedule or cancel others.
void Scheduler::run_due(int64_t t) {
    while (next_ <= t) {
        size_t first = 0;
        for (size_t i = 1; i < events_.size(); ++i)
            if (events_[i].at < events_[first].at ||
                (events_[i].at == events_[first].at && events_[i].order < events_[first].order))
                first = i;
        const Event e = events_[first];
        events_.erase(events_.begin() + static_cast<long>(first));
        update_next();
        e.device->event(e.id, e.at, t);
    }
}

void Scheduler::clear() {
    events_.clear();
    next_ = INT64_MAX;
}

// --- the service ----------------------------------------------------------------------
namespace {

// What one service may run: a program whose handler makes its own
// interrupt come again at once still gets back to its main line.
constexpr int MAX_HANDLERS_A_SERVICE = 16;

struct Servicing {
    Machine& mc;
    explicit Servicing(Machine& c) : mc(c) { mc.servicing = true; }
    ~Servicing() { mc.servicing = false; }
};

// Runs the handlers of the interrupts the controller lets through now.
void run_handlers(Machine& mc, int* budget) {
    while (*budget > 0 && mc.interrupts_on) {
        const int irq = mc.pic.next();
        if (irq < 0) return;
        mc.pic.take(irq);
        --*budget;
        // The processor clears the interrupt flag on the way in and the
        // handler's return restores it.
        struct Flag {
            Machine& mc;
            ~Flag() { mc.interrupts_on = true; }
        } restore{mc};
        mc.interrupts_on = false;
        mc.vectors[static_cast<uint8_t>(mc.pic.vector_base + irq)]();
    }
}

} // namespace

void service_devices() {
    Machine& mc = m();
    if (mc.servicing) return;
    if (mc.live == 0 && !(mc.pic.irr && mc.interrupts_on)) return;
    Servicing guard(mc);
    const int64_t now = mc.now();
    int budget = MAX_HANDLERS_A_SERVICE;
    for (;;) {
        const int64_t at = std::min(now, mc.sched.next());
        for (auto& d : mc.devices) d->advance(at);
        mc.sched.run_due(at);
        run_handlers(mc, &budget);
        if (at >= now || budget == 0) break;
    }
    if (budget == 0) {
        // Whatever is left waits for the next safe point; the devices catch
        // up to the clock.
        for (auto& d : mc.devices) d->overrun(now);
    }
}

} // namespace vpc
