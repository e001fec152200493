"""A notice that arrives slowly, as a slow share or a disk that wakes up would give it: a
Unix pipe in the program's folder, fed one piece at a time, each a pause after the program
took the last one. The pipe ends once the program has read it whole."""
import array
import fcntl
import os
import termios
import threading
import time
from pathlib import Path


class SlowPipe:
    def __init__(self, path, pieces, pause):
        self.path = Path(path)
        os.mkfifo(self.path)
        # Held open for reading and writing from the start, which never waits on Linux. Wine
        # opens a pipe without waiting for a writer, and a read with no writer yet is the
        # end of the file: a program that came before the writer read an empty notice.
        self.held = os.open(self.path, os.O_RDWR)
        status = os.fstat(self.held)
        self.identity = (status.st_dev, status.st_ino)
        self.pieces = list(pieces)
        self.pause = pause
        self.stopping = threading.Event()
        self.hurried = threading.Event()  # the pauses are over: hurried, or stopped
        self.opened = False  # whether the program has taken its first piece
        self.ended_at = None
        self.thread = threading.Thread(target=self._feed, daemon=True)
        self.thread.start()

    def _unread(self):
        count = array.array("i", [0])
        fcntl.ioctl(self.held, termios.FIONREAD, count)
        return count[0]

    def _taken(self):
        """Waits until the program has read all that the pipe holds: False if stopped."""
        while self._unread():
            if self.stopping.wait(0.05):
                return False
        return True

    def _feed(self):
        try:
            # The writer is closed, which ends the file, only once the program has read it
            # whole: a pipe that nobody holds open loses what it held.
            for number, piece in enumerate(self.pieces):
                if number and not self._pause():
                    return
                os.write(self.held, piece)
                if not self._taken():
                    return
                self.opened = True
        finally:
            os.close(self.held)
            self.ended_at = time.monotonic()

    def _pause(self):
        """Waits the pause between two pieces, or less once hurried or stopped: False if
        stopped."""
        self.hurried.wait(self.pause)
        return not self.stopping.is_set()

    def hurry(self):
        """Gives the rest of the notice as fast as the program takes it."""
        self.hurried.set()

    def arriving(self):
        """Still being fed."""
        return self.ended_at is None

    def held_elsewhere(self):
        """Whether a process other than this one holds the pipe open: the program reading
        it (Wine opens the Unix file in the program's own process). Its name may be gone
        already: the pipe is known by its device and inode."""
        mine = str(os.getpid())
        for process in os.listdir("/proc"):
            if not process.isdigit() or process == mine:
                continue
            try:
                descriptors = os.scandir(f"/proc/{process}/fd")
            except OSError:
                continue  # gone, or not ours to look into
            with descriptors:
                for descriptor in descriptors:
                    try:
                        status = os.stat(descriptor.path)
                    except OSError:
                        continue
                    if (status.st_dev, status.st_ino) == self.identity:
                        return True
        return False

    def stop(self):
        self.stopping.set()
        self.hurried.set()
        self.thread.join(timeout=10)
        self.remove()

    def remove(self):
        """Removes the pipe from the Unix side: Wine opens a file to delete it, and a pipe
        that nobody writes would give the program an empty notice on the way."""
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass
