<#
.SYNOPSIS
Staged firmware update of the Corvel boards of a wave of machines, one
machine after another, stopping at the first machine whose update fails.

.DESCRIPTION
On each machine of the wave file (one name a line) it runs, through
PowerShell remoting, in the service folder (where the update's backups go):

    adapterctl --json --yes update --all --if-newer --fail-fast --dir <Images>

A board that already carries the image's version or a newer one is
skipped; the first board that fails stops that machine's run, and the
wave stops there. With -SkipMissingImage a board the images folder has no
image for is skipped too (--skip-missing-image) instead of stopping it.
Each machine's JSON document is kept in the service folder
(fleet-update.json) and summed up one line a board. Running the same wave
again changes nothing and succeeds.

Exit status: 0 when every machine's boards are updated or current, else
the failing machine's adapterctl exit status (see the README's exit
statuses), 1 when a machine could not be reached or gave no document.

.EXAMPLE
.\fleet-update.ps1 -Wave .\wave1.txt
.\fleet-update.ps1 -Wave .\wave2.txt -SkipMissingImage
#>
param(
    [Parameter(Mandatory = $true)] [string] $Wave,
    [string] $ServiceFolder = 'C:\CorvelService',
    [string] $Images = 'C:\CorvelService\images',
    [string] $Adapterctl = 'C:\Program Files\Corvel\Adapter Suite\adapterctl.exe',
    [switch] $SkipMissingImage
)

function Write-BoardLine([string] $machine, $board) {
    $name = "device $($board.device) ($($board.serial))"
    if ($board.not_run) {
        $line = 'not run (stopped at the first failure)'
    } elseif ($board.skipped) {
        $line = "skipped: $($board.skipped) (firmware $($board.details.firmware_on_board))"
    } elseif ($board.exit_status -eq 0) {
        $line = "updated $($board.details.firmware_on_board) -> $($board.details.firmware_of_image)"
        if ($board.details.backup_file) { $line += ", backup $($board.details.backup_file)" }
    } else {
        $line = "FAILED with exit status $($board.exit_status): $($board.error.message)"
    }
    Write-Output "${machine}: ${name}: $line"
}

foreach ($machine in Get-Content $Wave) {
    if (-not $machine.Trim()) { continue }
    try {
        $run = Invoke-Command -ComputerName $machine -ErrorAction Stop -ScriptBlock {
            param($ctl, $folder, $images, $skipMissing)
            Set-Location $folder
            [Console]::OutputEncoding = [Text.Encoding]::UTF8  # the document is UTF-8
            $flags = @('--json', '--yes', 'update', '--all', '--if-newer', '--fail-fast', '--dir', $images)
            if ($skipMissing) { $flags += '--skip-missing-image' }
            $document = & $ctl @flags
            $status = $LASTEXITCODE
            $document | Set-Content -Encoding UTF8 fleet-update.json
            [pscustomobject]@{ Status = $status; Document = ($document -join "`n") }
        } -ArgumentList $Adapterctl, $ServiceFolder, $Images, $SkipMissingImage.IsPresent
    } catch {
        Write-Error "${machine}: not reached ($_); the wave stops here"
        exit 1
    }
    try {
        $doc = $run.Document | ConvertFrom-Json
    } catch {
        Write-Error "${machine}: adapterctl exited with $($run.Status) and gave no document; the wave stops here"
        exit $(if ($run.Status -ne 0) { $run.Status } else { 1 })
    }
    foreach ($board in $doc.boards) { Write-BoardLine $machine $board }
    $s = $doc.summary
    if ($s) {
        Write-Output ("${machine}: $($s.boards) boards: $($s.succeeded) updated, $($s.skipped) skipped, " +
                      "$($s.failed) failed, $($s.not_run) not run")
    }
    if ($run.Status -ne 0) {
        Write-Error "${machine}: adapterctl exited with $($run.Status): $($doc.error.message); the wave stops here"
        exit $run.Status
    }
}
exit 0
