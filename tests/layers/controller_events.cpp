// A controller over a closed set of two events. Built with MERROW_PROBE_MISSING_HANDLER, it handles
// only the first, which must not compile; without it, it compiles.
#include "bloc/bloc.h"

#include <variant>

namespace probe {

struct State {
    int value = 0;
    bool operator==(const State &) const = default;
};
struct First {};
struct Second {};

class ProbeBloc : public merrow::Bloc<ProbeBloc, State, std::variant<First, Second>> {
public:
    explicit ProbeBloc(merrow::TimeSource time) : Bloc(QStringLiteral("ProbeBloc"), State{}, time) {}

private:
    friend Bloc;
    void handle(const First &) { emit(State{1}); }
#ifndef MERROW_PROBE_MISSING_HANDLER
    void handle(const Second &)
    {
        emit(State{2});
    }
#endif
};

void use(merrow::TimeSource time)
{
    ProbeBloc bloc(time);
    bloc.add(Second{});
}

} // namespace probe
