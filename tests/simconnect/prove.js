// Proves the SimConnect stand-in with an independent client:
// node-simconnect, which flies with the real MSFS. For each protocol the
// stand-in speaks, it opens the stand-in, sets NAV1 by NAV1_RADIO_SET_HZ
// and reads the SimVars back, as a SimConnect client of MSFS does.
//   node prove.js STAND-IN-PROGRAM
'use strict';
const { spawn } = require('child_process');
const {
    open, Protocol, SimConnectDataType, SimConnectPeriod, SimConnectConstants, DataRequestFlag, EventFlag,
} = require('node-simconnect');
// SIMCONNECT_GROUP_PRIORITY_HIGHEST (a type alone in node-simconnect).
const HIGHEST_PRIORITY = 1;

let standIn;
function fail(message) {
    console.error('FAIL: ' + message);
    standIn.kill();
    process.exit(1);
}

async function prove(port, protocol, hertz) {
    const { recvOpen, handle } = await open('Stand-in proof', protocol, { host: '127.0.0.1', port });
    if (recvOpen.applicationName !== 'KittyHawk')
        fail(`protocol ${protocol}: opened by "${recvOpen.applicationName}"`);
    const exceptions = [];
    handle.on('exception', e => exceptions.push(e));
    handle.mapClientEventToSimEvent(1, 'NAV1_RADIO_SET_HZ');
    handle.transmitClientEvent(SimConnectConstants.OBJECT_ID_USER, 1, hertz, HIGHEST_PRIORITY,
        EventFlag.EVENT_FLAG_GROUPID_IS_PRIORITY);
    handle.addToDataDefinition(1, 'NAV ACTIVE FREQUENCY:1', 'MHz', SimConnectDataType.FLOAT64);
    handle.addToDataDefinition(1, 'NAV HAS NAV:1', 'Bool', SimConnectDataType.INT32);
    handle.addToDataDefinition(2, 'TITLE', null, SimConnectDataType.STRING256);
    const unknown = handle.addToDataDefinition(3, 'NAV NO SUCH THING:1', 'Bool', SimConnectDataType.INT32);
    const read = new Promise((resolve, reject) => {
        const seen = {};
        handle.on('simObjectData', data => {
            if (data.requestID === 1) {
                seen.mhz = data.data.readFloat64();
                seen.hasNav = data.data.readInt32();
            } else if (data.requestID === 2) {
                seen.title = data.data.readString256();
            }
            if (seen.mhz !== undefined && seen.title !== undefined)
                resolve(seen);
        });
        setTimeout(() => reject(new Error('no data within 5 s')), 5000).unref();
    });
    handle.requestDataOnSimObject(1, 1, SimConnectConstants.OBJECT_ID_USER, SimConnectPeriod.SIM_FRAME,
        DataRequestFlag.DATA_REQUEST_FLAG_CHANGED);
    handle.requestDataOnSimObject(2, 2, SimConnectConstants.OBJECT_ID_USER, SimConnectPeriod.SIM_FRAME,
        DataRequestFlag.DATA_REQUEST_FLAG_CHANGED);
    const seen = await read;
    if (Math.round(seen.mhz * 100) !== hertz / 10000)
        fail(`protocol ${protocol}: NAV1 reads ${seen.mhz} MHz after setting ${hertz} Hz`);
    if (seen.hasNav !== 0)
        fail(`protocol ${protocol}: NAV HAS NAV:1 reads ${seen.hasNav}`);
    if (seen.title !== 'Cessna Skyhawk Asobo')
        fail(`protocol ${protocol}: TITLE reads "${seen.title}"`);
    if (!exceptions.some(e => e.sendId === unknown && e.exception === 7))
        fail(`protocol ${protocol}: an unknown SimVar got no NAME_UNRECOGNIZED exception`);
    handle.close();
    console.log(`PASS: protocol ${protocol}: opened, NAV1 set to ${seen.mhz.toFixed(2)} MHz and read back`);
}

standIn = spawn(process.argv[2], [], { stdio: ['ignore', 'pipe', 'inherit'] });
setTimeout(() => fail('the proof took over a minute'), 60000).unref();
standIn.stdout.once('data', async chunk => {
    const port = Number(String(chunk).match(/listening (\d+)/)[1]);
    try {
        await prove(port, Protocol.FSX_SP2, 108100000);
        await prove(port, Protocol.KittyHawk, 109550000);
        await prove(port, Protocol.SunRise, 111950000);
        console.log('3 passed, 0 failed');
    } catch (error) {
        fail(error.message);
    } finally {
        standIn.kill();
    }
});
