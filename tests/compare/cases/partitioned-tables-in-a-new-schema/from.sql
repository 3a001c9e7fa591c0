create schema cu;
create table cu.so (id integer primary key);
insert into cu.so values (1);
