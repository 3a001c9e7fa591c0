create table so_cai (
    id integer,
    nam integer not null,
    thang integer not null
) partition by list (thang);
create table so_cai_1 partition of so_cai for values in (1);
create table so_cai_2024 partition of so_cai default;
