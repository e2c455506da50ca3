/*
 * Gives each of the cartridge's four queues a callback that turns a queued entry back into its own
 * alert type and delivers it. Apart from audio, the callback's result tells the queue whether the
 * alert went out, and a null from As counts as not delivered. Start and stop share the
 * ServiceRunning flag, which changes before the first worker is started or stopped.
 */
#include "cartridge/alerts/AlertService.h"

#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/AudioAlert.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "cartridge/engine/AlertCartridge.h"

namespace qvm {

bool StartAlertService() {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return false;
    cartridge->CreateAlertQueues();
    ServiceRunning.store(true, std::memory_order_release);
    cartridge->GetEmailQueue()->StartThread([](QueuedAlert& queued) {
        EmailAlert* alert = queued.As<EmailAlert>();
        return alert && alert->Deliver();
    });
    cartridge->GetAudioQueue()->StartThread([](QueuedAlert& queued) {
        AudioAlert* alert = queued.As<AudioAlert>();
        if (alert) alert->Deliver();
        return true;  // an audio alert is tried once
    });
    cartridge->GetPagerQueue()->StartThread([](QueuedAlert& queued) {
        PagerAlert* alert = queued.As<PagerAlert>();
        return alert && alert->Deliver();
    });
    cartridge->GetSnmpQueue()->StartThread([](QueuedAlert& queued) {
        SnmpAlert* alert = queued.As<SnmpAlert>();
        return alert && alert->Deliver();
    });
    return true;
}

void StopAlertService() {
    // Cleared even with no cartridge attached. The null test on each queue covers a stop before
    // CreateAlertQueues has run.
    ServiceRunning.store(false, std::memory_order_release);
    if (AlertCartridge* cartridge = TheCartridge()) {
        for (AlertQueue* queue : {cartridge->GetEmailQueue(), cartridge->GetAudioQueue(), cartridge->GetPagerQueue(),
                                  cartridge->GetSnmpQueue()})
            if (queue) queue->StopThread();
    }
}

}  // namespace qvm
