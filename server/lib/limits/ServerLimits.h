#pragma once
#include <cstdint>

namespace citydrive::server {

// Every limit the backend enforces, with its default; `serve` offers each as
// an option and the embedded server takes them from its options. The
// defaults lie well above what honest play reaches: the game runs on a
// simulated clock, so no limit assumes that a level takes wall time.
struct ServerLimits {
    // Level points credited to one player in any 24 hours.
    std::int64_t dailyPoints = 500000;
    // Signed bodies older than this are refused; their signatures are kept
    // this long and a margin more (ServerContext::kSignatureMarginMs).
    std::int64_t replayWindowDays = 30;
    // Referral rewards paid to one referrer per UTC day, and in all.
    int referralRewardsPerDay = 10;
    int referralRewardsPerReferrer = 100;
    // Follow-ups of a withdrawal (score posts of 0 points) a player is
    // credited with: this many for each withdrawal, and as many again once.
    int followUpsPerWithdrawal = 1;
    // Registrations from one client address per hour.
    int registrationsPerAddressPerHour = 20;
    // Registrations of a taken e-mail answered as such to one client address
    // per hour; past it, and past the registrations, every registration is
    // answered alike, so that the answers tell no one which e-mails are taken.
    int takenEmailAnswersPerAddressPerHour = 60;
    // Failed logins allowed before each further one makes the account, or
    // the client address, wait.
    int loginFailuresPerAccount = 5;
    int loginFailuresPerAddress = 20;
    // The first wait; it doubles with every further failure up to the maximum.
    int loginBackoffSeconds = 1;
    int loginBackoffMaxSeconds = 900;
    // Password hashes running at once (each holds 64 MiB), and how long a
    // request waits for one before it is answered busy.
    int concurrentPasswordHashes = 4;
    // Of those, the most one client address holds at once.
    int concurrentPasswordHashesPerAddress = 2;
    int passwordHashWaitSeconds = 10;
    // Password-reset mails per e-mail address and per client address, per hour.
    int resetsPerEmailPerHour = 3;
    int resetsPerAddressPerHour = 10;
};

}  // namespace citydrive::server
