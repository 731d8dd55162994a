#pragma once
// A hook attached to an animator state in the controller asset ({"type": "RandomizedIdle", ...fields}).
// Every animator gets its own copy, and the engine calls OnStateEnter on every entry of the state
// (plays, cross-fades, transitions, and the default state when the animator starts) and OnStateExit
// when the state stops playing. Register the class by name in its .cpp:
//   STAMPEDE_REGISTER_STATE_BEHAVIOUR(RandomizedIdle);
// Fields listed in a Reflect(visitor) member are read from the controller JSON.
namespace stampede::engine {

class Animator;
struct AnimatorStateInfo;

class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                              int /*layerIndex*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                             int /*layerIndex*/) {}
};

} // namespace stampede::engine
