"use strict";
// Plays the page's one movie with Ruffle and answers the window's questions:
// quorvixState() tells whether the movie plays and how far it got, in frames;
// quorvixStop() stops it. The title turns "ready" once the movie plays, or
// "failed: ..." when it cannot.
(function () {
    window.RufflePlayer = window.RufflePlayer || {};
    window.RufflePlayer.config = {
        publicPath: "ruffle/",
        polyfills: false,
        autoplay: "on",
        unmuteOverlay: "hidden",
        splashScreen: false,
        letterbox: "on",
        scale: "showAll",
        quality: "high",
        wmode: "transparent",
        backgroundColor: null,
        contextMenu: "off",
        showSwfDownload: false,
        allowScriptAccess: false,
        allowNetworking: "none",
        openUrlMode: "deny",
        upgradeToHttps: false,
        warnOnUnsupportedContent: false,
        allowFullscreen: false,
        logLevel: "error",
    };

    let player = null;
    const movie = { ready: false, frames: 0, rate: 0, playedMs: 0, last: 0 };

    // Ruffle gives no current frame: it is counted from the time the movie played.
    function count() {
        const now = performance.now();
        if (movie.ready && player && player.isPlaying)
            movie.playedMs += now - movie.last;
        movie.last = now;
    }

    function currentFrame() {
        if (!movie.ready)
            return 0;
        if (movie.rate <= 0)
            return movie.frames;
        return Math.min(movie.frames, 1 + Math.floor((movie.playedMs * movie.rate) / 1000));
    }

    window.quorvixState = function () {
        count();
        const frame = currentFrame();
        return JSON.stringify({
            ready: movie.ready,
            playing: !movie.ready || (!!player && player.isPlaying && frame < movie.frames),
            frame: frame,
            frames: movie.frames,
        });
    };

    window.quorvixStop = function () {
        if (player)
            player.pause();
    };

    window.addEventListener("DOMContentLoaded", function () {
        try {
            player = window.RufflePlayer.newest().createPlayer();
            document.getElementById("stage").appendChild(player);
            player.addEventListener("loadedmetadata", function () {
                const metadata = player.metadata || {};
                movie.frames = Math.max(1, metadata.numFrames || 1);
                movie.rate = metadata.frameRate || 0;
                movie.last = performance.now();
                movie.ready = true;
                setInterval(count, 100);
                document.title = "ready";
            });
            player.load({ url: "movie.swf" }).catch(function (error) {
                document.title = "failed: " + error;
            });
        } catch (error) {
            document.title = "failed: " + error;
        }
    });
})();
